#include "platform/process_runner.hpp"

#include <errno.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <array>

#include "platform/child_process.hpp"
#include "platform/event_loop.hpp"
#include "platform/interrupted.hpp"
#include "platform/signal_events.hpp"
#include "platform/spawn.hpp"

extern char** environ;

namespace platform {

namespace {

// When the system cannot tell of the child's end, how often to look for it.
constexpr std::chrono::milliseconds kExitPollInterval{10};

// While a program has the terminal, its interrupt keys are the program's business: the keys
// that signal the whole foreground group leave this one alone, as a shell's system() does.
class InterruptKeysIgnored {
  public:
    InterruptKeysIgnored() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGINT, &ignore, &old_int_);
        ::sigaction(SIGQUIT, &ignore, &old_quit_);
    }
    ~InterruptKeysIgnored() {
        ::sigaction(SIGINT, &old_int_, nullptr);
        ::sigaction(SIGQUIT, &old_quit_, nullptr);
    }
    InterruptKeysIgnored(const InterruptKeysIgnored&) = delete;
    InterruptKeysIgnored& operator=(const InterruptKeysIgnored&) = delete;

  private:
    struct sigaction old_int_ {};
    struct sigaction old_quit_ {};
};

}  // namespace

std::vector<std::string_view> PosixProcessRunner::environment() const {
    std::vector<std::string_view> entries;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        entries.emplace_back(*entry);
    }
    return entries;
}

StartFailure PosixProcessRunner::run_and_wait(const std::string& program,
                                              const std::vector<std::string>& arguments) {
    // The program's bytes land after everything this one has written.
    loop_.flush_outputs();

    // The child inherits the standard streams, and starts with the signal actions and mask a
    // shell expects, not this program's.
    Spawn spawn;
    // On a terminal the program must stay in the terminal's foreground group to read it.
    const bool own_group = ::isatty(0) != 1;
    if (own_group) spawn.in_a_new_group();

    InterruptKeysIgnored keys_ignored;
    pid_t pid = 0;
    int error = 0;
    {
        SignalEvents::BlockedForFork blocked;
        error = spawn.start(program, arguments, environ, pid);
    }
    if (error != 0) return start_failure_of(error);

    ChildProcess child(pid, loop_);
    while (!child.ended()) {
        const Event event = child.exit_fd() >= 0
                                ? loop_.wait_for(Watch{child.exit_fd()})
                                : loop_.wait({}, EventLoop::Clock::now() + kExitPollInterval);
        // A hang-up of the loop's own (the console or standard output gone) ends the run too.
        const bool hung_up = event.kind == Event::Kind::hang_up && event.fd < 0;
        if (event.kind == Event::Kind::terminate || hung_up) {
            // In this program's group the command's own processes are known by their parentage,
            // and are found before the command's end makes them orphans.
            if (!own_group) {
                for (const pid_t below : descendants_of(pid)) {
                    ::kill(below, SIGTERM);
                    ::kill(below, SIGCONT);
                }
            }
            child.stop(SIGTERM, own_group);
            throw Interrupted{hung_up ? SIGHUP : event.signal_number};
        }
    }
    return StartFailure::none;
}

}  // namespace platform
