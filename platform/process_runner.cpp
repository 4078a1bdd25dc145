#include "platform/process_runner.hpp"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <array>

#include "platform/child_process.hpp"
#include "platform/interrupted.hpp"

extern char** environ;

namespace platform {

namespace {

constexpr int kExitPollInterval = 10;  // ms, when the system cannot tell of the child's end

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
    std::vector<char*> argv;
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    // The child starts with the signal actions and mask a shell expects, not this program's.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int s : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGWINCH})
        sigaddset(&defaults, s);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    InterruptKeysIgnored keys_ignored;
    pid_t pid = 0;
    const int error =
        ::posix_spawn(&pid, program.c_str(), nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) return start_failure_of(error);

    ChildProcess child(pid);
    bool resized = false;
    while (!child.ended()) {
        std::array<pollfd, 2> fds{{{signals_.fd(), POLLIN, 0}, {child.exit_fd(), POLLIN, 0}}};
        const nfds_t count = child.exit_fd() >= 0 ? 2 : 1;
        ::poll(fds.data(), count, child.exit_fd() >= 0 ? -1 : kExitPollInterval);
        if (fds[0].revents == 0) continue;
        const SignalEvents::Pending pending = signals_.take();
        resized = resized || pending.resized;
        if (pending.terminate != 0) {
            child.stop(SIGTERM, false);
            throw Interrupted{pending.terminate};
        }
    }
    // The terminal is the command's until it has ended; whoever takes it next sees the resize.
    if (resized) signals_.put_back_resize();
    return StartFailure::none;
}

}  // namespace platform
