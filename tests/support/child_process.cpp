#include "tests/support/child_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace test_support {

namespace {

// What the child reports through the close-on-exec pipe when it cannot start.
struct StartFailure {
    int step;
    int error;
};
enum StartStep { step_terminal = 1, step_streams, step_chdir, step_exec };

[[noreturn]] void fail(const std::string& what, int error) {
    throw std::runtime_error("starting a child: " + what + ": " + std::strerror(error));
}

std::vector<char*> c_strings(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (auto& s : strings)
        pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Only async-signal-safe calls from here to exec.
[[noreturn]] void run_child(const ChildStart& start, char* const* argv, char* const* envp,
                            int report_fd) {
    // The test runner's ignored or blocked signals must not reach the program.
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig)
        ::sigaction(sig, &default_action, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);

    // Every source above the numbers it goes to first, so that no dup2 overwrites another.
    const int floor = std::max(100, start.inherited_as + 1);
    bool lifted = true;
    auto lift = [floor, &lifted](int fd) {
        if (fd < 0) return -1;
        const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, floor);
        if (copy < 0) lifted = false;
        return copy;
    };
    const int report = lift(report_fd);
    if (report < 0) ::_exit(127);
    auto failed = [report](int step) {
        StartFailure failure{step, errno};
        ssize_t ignored = ::write(report, &failure, sizeof failure);
        (void)ignored;
        ::_exit(127);
    };
    const int terminal = lift(start.controlling_terminal);
    const int streams[3] = {lift(start.streams[0]), lift(start.streams[1]), lift(start.streams[2])};
    const int inherited = lift(start.inherited);
    if (!lifted) failed(step_streams);

    // A session of its own; with a terminal, that terminal controls it.
    if (::setsid() < 0) failed(step_terminal);
    if (terminal >= 0) {
        if (::ioctl(terminal, TIOCSCTTY, 0) < 0) failed(step_terminal);
        for (int fd = 0; fd <= 2; ++fd) {
            if (streams[fd] < 0 && ::dup2(terminal, fd) < 0) failed(step_terminal);
        }
    }
    for (int fd = 0; fd <= 2; ++fd) {
        if (streams[fd] >= 0 && ::dup2(streams[fd], fd) < 0) failed(step_streams);
    }
    // dup2 leaves the copy open across exec: that is the inheritance.
    if (inherited >= 0 && ::dup2(inherited, start.inherited_as) < 0) failed(step_streams);
    if (!start.cwd.empty() && ::chdir(start.cwd.c_str()) < 0) failed(step_chdir);
    // Nothing else the test process holds open leaks into the program.
    if (inherited >= 0) {
        const auto kept = static_cast<unsigned>(start.inherited_as);
        if (kept > 3) ::close_range(3, kept - 1, CLOSE_RANGE_CLOEXEC);
        ::close_range(kept + 1, ~0U, CLOSE_RANGE_CLOEXEC);
    } else {
        ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    }
    ::execvpe(argv[0], argv, envp);
    failed(step_exec);
    ::_exit(127);
}

}  // namespace

std::vector<std::string> small_environment(
    const std::string& term, const std::string& locale,
    const std::vector<std::pair<std::string, std::string>>& set,
    const std::vector<std::string>& unset) {
    std::vector<std::pair<std::string, std::string>> vars;
    auto put = [&vars](const std::string& name, const std::string& value) {
        auto it = std::find_if(vars.begin(), vars.end(),
                               [&name](const auto& var) { return var.first == name; });
        if (it == vars.end()) {
            vars.emplace_back(name, value);
        } else {
            it->second = value;
        }
    };
    // The sanitizers' options reach the program too, so a sanitizer build reports into the same
    // place, with the same exit, from the program as from the tests.
    for (const char* name :
         {"PATH", "HOME", "TMPDIR", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
        if (const char* value = std::getenv(name)) put(name, value);
    }
    if (!term.empty()) put("TERM", term);
    if (!locale.empty()) put("LC_ALL", locale);
    for (const auto& [name, value] : set)
        put(name, value);
    for (const auto& name : unset) {
        std::erase_if(vars, [&name](const auto& var) { return var.first == name; });
    }
    std::vector<std::string> result;
    for (const auto& [name, value] : vars)
        result.push_back(name + "=" + value);
    return result;
}

std::vector<std::string> inherited_environment() {
    std::vector<std::string> result;
    for (char** var = environ; *var != nullptr; ++var)
        result.emplace_back(*var);
    return result;
}

ChildProcess::ChildProcess(const ChildStart& start) {
    if (start.argv.empty()) throw std::runtime_error("starting a child: no program given");
    std::vector<std::string> argv_strings = start.argv;
    std::vector<std::string> env_strings = start.environment;
    std::vector<char*> argv = c_strings(argv_strings);
    std::vector<char*> envp = c_strings(env_strings);

    int report_pipe[2];
    if (::pipe2(report_pipe, O_CLOEXEC) < 0) fail("pipe2", errno);
    Descriptor report_read(report_pipe[0]);
    Descriptor report_write(report_pipe[1]);

    pid_ = ::fork();
    if (pid_ < 0) fail("fork", errno);
    if (pid_ == 0) run_child(start, argv.data(), envp.data(), report_write.get());
    report_write.reset();

    StartFailure failure{};
    ssize_t got;
    do {
        got = ::read(report_read.get(), &failure, sizeof failure);
    } while (got < 0 && errno == EINTR);
    if (got > 0) {
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
        switch (failure.step) {
            case step_terminal:
                fail("making the terminal the controlling one", failure.error);
            case step_streams:
                fail("giving " + start.argv[0] + " its descriptors", failure.error);
            case step_chdir:
                fail("changing to " + start.cwd, failure.error);
            default:
                fail("running " + start.argv[0], failure.error);
        }
    }
    // Through syscall(): this C library's <sys/pidfd.h> lacks C++ linkage.
    pidfd_.reset(static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0)));
    if (pidfd_.get() < 0) {
        const int error = errno;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
        fail("pidfd_open", error);
    }
}

ChildProcess::~ChildProcess() {
    if (pid_ <= 0) return;
    // The unreaped leader keeps the group's id ours, so this reaches only the child and what it
    // started.
    ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
}

std::optional<int> ChildProcess::poll_exit() {
    if (status_ || pid_ <= 0) return status_;
    siginfo_t info{};
    // WNOWAIT leaves the zombie in place until the destructor has signalled the group.
    if (::waitid(P_PIDFD, static_cast<id_t>(pidfd_.get()), &info, WEXITED | WNOHANG | WNOWAIT) <
            0 ||
        info.si_pid == 0) {
        return std::nullopt;
    }
    status_ = info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
    return status_;
}

}  // namespace test_support
