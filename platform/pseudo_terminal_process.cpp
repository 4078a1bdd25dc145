// A program on a pseudo-terminal of its own: its output read as it comes and handed on, keys
// from the console passed to it as bytes, until it has ended and said all it had to say.

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <string>

#include "platform/child_process.hpp"
#include "platform/console_link.hpp"
#include "platform/event_loop.hpp"
#include "platform/interrupted.hpp"
#include "platform/process_runner.hpp"
#include "platform/signal_events.hpp"

extern char** environ;

namespace platform {

namespace {

using Clock = EventLoop::Clock;
using std::chrono::milliseconds;

// Output is shown once the program has been quiet this long, and at least this often while it
// writes without a pause.
constexpr milliseconds kQuietToShow{8};
constexpr milliseconds kShowAtLeastEvery{40};
// Once the program has ended, a quiet pseudo-terminal this long means the end of its output,
// even if a program it left running still holds the terminal open.
constexpr milliseconds kQuietAfterEnd{100};
// Without a descriptor for the child's end, how often to look for it.
constexpr milliseconds kExitPollInterval{10};
// Read at most this much in one go, so keys and signals are seen while a program floods.
constexpr std::size_t kReadBudget = 64 * 1024;

struct PseudoTerminal {
    Descriptor master;
    Descriptor slave;
    int error = 0;
};

PseudoTerminal open_pseudo_terminal(TerminalSize size, const std::optional<termios>& modes) {
    PseudoTerminal pty;
    pty.master.reset(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    std::array<char, 128> name{};
    if (!pty.master || ::grantpt(pty.master.get()) != 0 || ::unlockpt(pty.master.get()) != 0 ||
        ::ptsname_r(pty.master.get(), name.data(), name.size()) != 0) {
        pty.error = errno;
        return pty;
    }
    pty.slave.reset(::open(name.data(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!pty.slave) {
        pty.error = errno;
        return pty;
    }
    termios command_modes{};
    if (modes) {
        command_modes = *modes;
    } else {
        ::tcgetattr(pty.slave.get(), &command_modes);
    }
    // The keys are a caller's, maybe a stranger's: only the break signals the command. Quit
    // would dump its core, and a stop would hold it with nobody there to continue it.
    command_modes.c_cc[VQUIT] = _POSIX_VDISABLE;
    command_modes.c_cc[VSUSP] = _POSIX_VDISABLE;
#ifdef VDSUSP
    command_modes.c_cc[VDSUSP] = _POSIX_VDISABLE;
#endif
    ::tcsetattr(pty.slave.get(), TCSANOW, &command_modes);
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(size.rows);
    ws.ws_col = static_cast<unsigned short>(size.cols);
    ::ioctl(pty.slave.get(), TIOCSWINSZ, &ws);
    ::fcntl(pty.master.get(), F_SETFL, ::fcntl(pty.master.get(), F_GETFL) | O_NONBLOCK);
    return pty;
}

// In the child, between fork and exec: only async-signal-safe calls.
[[noreturn]] void become_program(int slave, bool input_from_terminal, int report_fd,
                                 const char* program, char* const* argv) {
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    sigemptyset(&defaults.sa_mask);
    for (int s = 1; s < NSIG; ++s) {
        if (s != SIGKILL && s != SIGSTOP) ::sigaction(s, &defaults, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);

    int error = 0;
    if (::setsid() < 0 || ::ioctl(slave, TIOCSCTTY, 0) < 0) error = errno;
    if (error == 0 && ((input_from_terminal && ::dup2(slave, 0) < 0) || ::dup2(slave, 1) < 0 ||
                       ::dup2(slave, 2) < 0)) {
        error = errno;
    }
    if (error == 0) {
        // Nothing of this program's stays open in the command but the report pipe, which exec
        // closes.
        if (report_fd > 3) ::close_range(3, static_cast<unsigned>(report_fd - 1), 0);
        ::close_range(static_cast<unsigned>(report_fd + 1), ~0U, 0);
        ::execve(program, argv, environ);
        error = errno;
    }
    [[maybe_unused]] const ssize_t n = ::write(report_fd, &error, sizeof error);
    ::_exit(127);
}

// The error number a child reported before exec, or 0 once exec has closed the pipe.
int exec_outcome(int report_fd) {
    int error = 0;
    ssize_t n = 0;
    do {
        n = ::read(report_fd, &error, sizeof error);
    } while (n < 0 && errno == EINTR);
    return n == static_cast<ssize_t>(sizeof error) ? error : 0;
}

}  // namespace

StartFailure PosixProcessRunner::run_on_pseudo_terminal(const std::string& program,
                                                        const std::vector<std::string>& arguments,
                                                        TerminalSize size,
                                                        PseudoTerminalOutput& output) {
    PseudoTerminal pty = open_pseudo_terminal(size, console_.modes);
    if (pty.error != 0) return start_failure_of(pty.error);

    std::vector<char*> argv = argument_vector(arguments);

    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return start_failure_of(errno);
    Descriptor report_read(report[0]);
    Descriptor report_write(report[1]);
    const bool input_from_terminal = console_.keys != nullptr;

    pid_t pid = 0;
    {
        SignalEvents::BlockedForFork blocked;
        pid = ::fork();
        if (pid == 0) {
            become_program(pty.slave.get(), input_from_terminal, report_write.get(),
                           program.c_str(), argv.data());
        }
    }
    if (pid < 0) return start_failure_of(errno);
    ChildProcess child(pid, loop_);
    // Only the child holds the terminal's side now, so the end of its output can be seen.
    pty.slave.reset();
    report_write.reset();
    // The report comes, or the pipe closes, as soon as exec has been tried.
    loop_.wait_for(Watch{report_read.get()}, {}, EventLoop::Signals::ignore);
    if (const int error = exec_outcome(report_read.get()); error != 0) {
        child.stop(SIGKILL, false);
        return start_failure_of(error);
    }

    const int master = pty.master.get();
    auto interrupt = [&](int signal_number) {
        // As when a terminal hangs up: the command's session is told, then the terminal goes.
        child.stop(SIGHUP, true);
        pty.master.reset();
        throw Interrupted{signal_number};
    };

    bool ended = false;    // the child has ended
    bool drained = false;  // the terminal has no writer left and nothing more to read
    bool unshown = false;  // output has come since it was last shown
    auto last_output = Clock::now();
    auto last_shown = Clock::now();
    auto ended_at = Clock::now();
    std::array<char, 4096> buffer{};
    std::string keys;
    // Keys and answers go to the program as far as it takes them now; no reason to stall for it.
    auto to_program = [&](std::string_view bytes) {
        loop_.write(master, bytes, false, milliseconds{0});
    };

    while (!(ended && drained)) {
        const auto now = Clock::now();
        if (ended && now - std::max(last_output, ended_at) >= kQuietAfterEnd) break;

        std::optional<Clock::time_point> wake;
        auto wake_by = [&wake](Clock::time_point when) {
            if (!wake || when < *wake) wake = when;
        };
        if (unshown) {
            wake_by(std::min(last_output + kQuietToShow, last_shown + kShowAtLeastEvery));
        }
        if (ended) wake_by(std::max(last_output, ended_at) + kQuietAfterEnd);
        if (!ended && child.exit_fd() < 0) wake_by(now + kExitPollInterval);
        // The caller's time runs on while the command does.
        if (console_.keys != nullptr) {
            if (const auto limit = console_.keys->input_deadline()) wake_by(*limit);
        }

        // Keys first: they are few, and a program that floods its terminal must not starve them.
        std::array<Watch, 3> watches{};
        std::size_t count = 0;
        if (!drained && console_.keys != nullptr)
            watches[count++] = Watch{console_.keys->input_fd()};
        if (!drained) watches[count++] = Watch{master};
        if (!ended && child.exit_fd() >= 0) watches[count++] = Watch{child.exit_fd()};
        const Event event = loop_.wait(std::span<const Watch>(watches.data(), count), wake);

        if (event.kind == Event::Kind::terminate) interrupt(event.signal_number);
        if (event.kind == Event::Kind::hang_up && event.fd < 0) interrupt(SIGHUP);
        if (console_.keys != nullptr && console_.keys->time_up()) interrupt(SIGHUP);
        const bool readable =
            event.kind == Event::Kind::readable || event.kind == Event::Kind::hang_up;
        if (readable && event.fd == master) {
            for (std::size_t taken = 0; taken < kReadBudget;) {
                const ssize_t n = ::read(master, buffer.data(), buffer.size());
                if (n > 0) {
                    taken += static_cast<std::size_t>(n);
                    to_program(output.output(
                        std::string_view(buffer.data(), static_cast<std::size_t>(n))));
                    unshown = true;
                    last_output = Clock::now();
                } else if (n < 0 && errno == EINTR) {
                    continue;
                } else {
                    // EIO once every writer has closed the terminal's side and what they wrote
                    // has been read; EAGAIN for nothing more just now.
                    if (n == 0 || errno != EAGAIN) drained = true;
                    break;
                }
            }
        }
        if (readable && console_.keys != nullptr && event.fd == console_.keys->input_fd()) {
            keys.clear();
            if (!console_.keys->receive(keys)) interrupt(SIGHUP);  // the console has gone away
            to_program(keys);
        }
        if (!ended && (child.exit_fd() < 0 || event.fd == child.exit_fd()) && child.ended()) {
            ended = true;
            ended_at = Clock::now();
        }
        if (unshown && (Clock::now() - last_output >= kQuietToShow ||
                        Clock::now() - last_shown >= kShowAtLeastEvery)) {
            output.pause();
            unshown = false;
            last_shown = Clock::now();
        }
    }
    if (unshown) output.pause();
    return StartFailure::none;
}

}  // namespace platform
