#include "platform/detached_command.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/child_process.hpp"
#include "platform/signal_events.hpp"
#include "platform/system_log.hpp"

extern char** environ;

namespace platform {

namespace {

constexpr const char* kShell = "/bin/sh";

// What exec needs, made before any fork.
struct Prepared {
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
    std::vector<char*> argv;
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
    prepared.argv = argument_vector(prepared.arguments);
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
        return "killed by signal " + std::to_string(WTERMSIG(status)) + " (" +
               (name != nullptr ? name : "?") + ")";
    }
    return "ended with wait status " + std::to_string(status);
}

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

// Everything but `kept` closed.
void close_all_but(int kept) {
    if (kept > 0) ::close_range(0, static_cast<unsigned>(kept - 1), 0);
    ::close_range(static_cast<unsigned>(kept + 1), ~0U, 0);
}

// The command itself, between fork and exec.
[[noreturn]] void become_command(int input, int report_fd, const Prepared& prepared) {
    int error = 0;
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null < 0 || ::dup2(input, 0) < 0 || ::dup2(null, 1) < 0 || ::dup2(null, 2) < 0) {
        error = errno;
    }
    if (error == 0) {
        // The report pipe goes at exec, like every descriptor above the standard three.
        ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
        ::execve(kShell, prepared.argv.data(), prepared.envp.data());
        error = errno;
    }
    [[maybe_unused]] const ssize_t n = ::write(report_fd, &error, sizeof error);
    ::_exit(127);
}

// The error number the command reported before exec, or 0 once exec has closed the pipe.
int exec_outcome(int report_fd) {
    int error = 0;
    ssize_t n = 0;
    do {
        n = ::read(report_fd, &error, sizeof error);
    } while (n < 0 && errno == EINTR);
    return n == static_cast<ssize_t>(sizeof error) ? error : 0;
}

// The watcher: starts the command, lets go of everything the program had open (a caller's
// connection ends when the program does, not when the command does), and waits.
[[noreturn]] void watch(const DetachedCommand& command, const Prepared& prepared) {
    default_signals();
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        log_line(command.log_name + ": cannot be started: " + std::strerror(errno));
        ::_exit(0);
    }
    const pid_t pid = ::fork();
    if (pid == 0) become_command(command.input, report[1], prepared);
    const int fork_error = errno;
    close_all_but(report[0]);
    if (pid < 0) {
        log_line(command.log_name + ": cannot be started: " + std::strerror(fork_error));
        ::_exit(0);
    }
    const int exec_error = exec_outcome(report[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (exec_error != 0) {
        log_line(command.log_name + ": " + kShell + " cannot be run: " + std::strerror(exec_error));
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        log_line(command.log_name + ": " + ending_text(status));
    }
    ::_exit(0);
}

}  // namespace

void start_detached(const DetachedCommand& command) {
    const Prepared prepared = prepare(command);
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
                    log_line(command.log_name + ": cannot be started: " + std::strerror(errno));
                }
            } catch (...) {
            }
            ::_exit(0);
        }
    }
    if (first < 0) {
        log_line(command.log_name + ": cannot be started: " + std::strerror(fork_error));
        return;
    }
    int status = 0;
    while (::waitpid(first, &status, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace platform
