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
        return "killed by signal " + std::to_string(WTERMSIG(status)) + " (" +
               (name != nullptr ? name : "?") + ")";
    }
    return "ended with wait status " + std::to_string(status);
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
// connection ends when the program does, not when the command does), and waits.
[[noreturn]] void watch(const DetachedCommand& command, Prepared& prepared) {
    default_signals();
    Spawn spawn;
    spawn.duplicate(command.input, 0);
    spawn.open(1, "/dev/null", O_WRONLY);
    spawn.duplicate(1, 2);
    spawn.close_from(3);
    pid_t pid = 0;
    const int error = spawn.start(kShell, prepared.arguments, prepared.envp.data(), pid);
    ::close_range(0, ~0U, 0);
    if (error != 0) {
        log_line(command.log_name + ": " + kShell + " cannot be run: " + std::strerror(error));
        ::_exit(0);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        log_line(command.log_name + ": " + ending_text(status));
    }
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
