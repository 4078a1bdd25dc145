#include "platform/detached_command.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/child_process.hpp"
#include "platform/descriptor.hpp"
#include "platform/signal_events.hpp"
#include "platform/spawn.hpp"
#include "platform/system_log.hpp"

extern char** environ;

namespace platform {

namespace {

constexpr const char* kShell = "/bin/sh";

// What the command's start needs, made before any fork.
struct Prepared {
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
    std::vector<char*> envp;
};

Prepared prepare(const DetachedCommand& command) {
    Prepared prepared;
    prepared.arguments = {"sh", "-c", command.command};
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view text = *entry;
        bool set_here = false;
        for (const auto& [name, value] : command.environment)
            set_here = set_here || (text.starts_with(name) && text.substr(name.size(), 1) == "=");
        if (!set_here) prepared.environment.emplace_back(text);
    }
    for (const auto& [name, value] : command.environment)
        prepared.environment.push_back(name + "=" + value);
    prepared.envp = argument_vector(prepared.environment);
    return prepared;
}

void log_line(const std::string& line) {
    SystemLog log;
    log.write_line(line);
}

std::string ending_text(int status) {
    if (WIFEXITED(status)) return "ended with status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) {
        const char* name = ::strsignal(WTERMSIG(status));
        return "was killed by signal " + std::to_string(WTERMSIG(status)) + " (" +
               (name != nullptr ? name : "?") + ")";
    }
    return "ended with wait status " + std::to_string(status);
}

// The first line a command writes, empty lines before it passed over, kept up to a length that
// one log line can carry.
class FirstLine {
  public:
    static constexpr std::size_t kMostBytes = 300;

    void take(std::string_view bytes) {
        for (const char c : bytes) {
            if (done_) return;
            if (c == '\n') {
                done_ = !text_.empty();
            } else if (text_.size() == kMostBytes) {
                cut_ = true;
                done_ = true;
            } else {
                text_ += c;
            }
        }
    }
    // ": " and the line, "..." after it when it was longer; nothing for no line.
    std::string shown(std::string (*shown_text)(std::string_view)) const {
        if (text_.empty()) return {};
        return ": " + (shown_text != nullptr ? shown_text(text_) : text_) + (cut_ ? "..." : "");
    }

  private:
    std::string text_;
    bool done_ = false;
    bool cut_ = false;
};

// Reads what is there now; false once every writer has closed the pipe.
bool read_waiting(int fd, FirstLine& first) {
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            first.take({buffer, static_cast<std::size_t>(n)});
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return n < 0 && errno == EAGAIN;
    }
}

// Waits for the command's end while reading its standard error (`errors`, not waiting, or -1),
// and gives its wait status.
int wait_reading(pid_t pid, int errors, FirstLine& first) {
    Descriptor ended;
#ifdef SYS_pidfd_open
    ended.reset(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
#endif
    // Without a descriptor that tells of the end, the end is looked for this often.
    constexpr int kLookEveryMs = 250;
    bool reading = errors >= 0;
    for (;;) {
        int status = 0;
        const pid_t reaped = ::waitpid(pid, &status, reading ? WNOHANG : 0);
        if (reaped == pid) {
            if (reading) read_waiting(errors, first);
            return status;
        }
        if (reaped < 0 && errno != EINTR) return status;
        if (!reading) continue;
        pollfd ready[2] = {{errors, POLLIN, 0}, {ended.get(), POLLIN, 0}};
        ::poll(ready, ended ? 2 : 1, ended ? -1 : kLookEveryMs);
        reading = read_waiting(errors, first);
    }
}

// What the command left behind may hold its standard error still: it is read to the end, so
// that nothing of theirs dies of a closed pipe.
void drain(int errors) {
    if (errors < 0) return;
    FirstLine ignored;
    pollfd ready{errors, POLLIN, 0};
    while (read_waiting(errors, ignored)) {
        ::poll(&ready, 1, -1);
    }
}

// Closes every descriptor but `kept` (none when it is -1).
void close_all_but(int kept) {
    if (kept < 0) {
        ::close_range(0, ~0U, 0);
        return;
    }
    if (kept > 0) ::close_range(0, static_cast<unsigned>(kept) - 1, 0);
    ::close_range(static_cast<unsigned>(kept) + 1, ~0U, 0);
}

// The watcher's own: it is not started afresh, and this program's handlers are not its.
void default_signals() {
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    sigemptyset(&defaults.sa_mask);
    for (int s = 1; s < NSIG; ++s) {
        if (s != SIGKILL && s != SIGSTOP) ::sigaction(s, &defaults, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

// The watcher: starts the command, lets go of everything the program had open (a caller's
// connection ends when the program does, not when the command does) but the command's standard
// error, and waits.
[[noreturn]] void watch(const DetachedCommand& command, Prepared& prepared) {
    default_signals();
    int error_pipe[2] = {-1, -1};
    const bool captured = ::pipe2(error_pipe, O_CLOEXEC) == 0;
    Spawn spawn;
    spawn.duplicate(command.input, 0);
    spawn.open(1, "/dev/null", O_WRONLY);
    spawn.duplicate(captured ? error_pipe[1] : 1, 2);
    spawn.close_from(3);
    pid_t pid = 0;
    const int error = spawn.start(kShell, prepared.arguments, prepared.envp.data(), pid);
    const int errors = captured ? error_pipe[0] : -1;
    close_all_but(errors);
    if (error != 0) {
        log_line(command.log_name + " cannot be run: " + kShell + ": " + std::strerror(error));
        ::_exit(0);
    }
    if (errors >= 0) ::fcntl(errors, F_SETFL, O_NONBLOCK);
    FirstLine first;
    const int status = wait_reading(pid, errors, first);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        log_line(command.log_name + " " + ending_text(status) + first.shown(command.shown));
    }
    drain(errors);
    ::_exit(0);
}

}  // namespace

void start_detached(const DetachedCommand& command) {
    Prepared prepared = prepare(command);
    pid_t first = 0;
    int fork_error = 0;
    {
        SignalEvents::BlockedForFork blocked;
        first = ::fork();
        fork_error = errno;
        if (first == 0) {
            // A session of its own, and a second fork so that the watcher does not lead it:
            // nothing it starts can take a terminal, and this program need not wait for it.
            try {
                ::setsid();
                const pid_t watcher = ::fork();
                if (watcher == 0) watch(command, prepared);
                if (watcher < 0) {
                    log_line(command.log_name + " cannot be started: " + std::strerror(errno));
                }
            } catch (...) {
            }
            ::_exit(0);
        }
    }
    if (first < 0) {
        log_line(command.log_name + " cannot be started: " + std::strerror(fork_error));
        return;
    }
    int status = 0;
    while (::waitpid(first, &status, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace platform
