#include "platform/child_process.hpp"

#include <errno.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

namespace platform {

namespace {

// How long a stopped child has to end before it is killed.
constexpr std::chrono::milliseconds kGraceToEnd{1000};
// Without a descriptor for the child's end, how often to look for it.
constexpr std::chrono::milliseconds kLookAgain{10};

}  // namespace

std::vector<char*> argument_vector(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    return argv;
}

std::vector<pid_t> descendants_of(pid_t root) {
    std::vector<std::pair<pid_t, pid_t>> parents;  // each process with its parent
    // Read without exceptions: this runs while the program is ending.
    std::error_code error;
    for (std::filesystem::directory_iterator entry("/proc", error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        pid_t pid = 0;
        if (std::from_chars(name.data(), name.data() + name.size(), pid).ec != std::errc{}) {
            continue;
        }
        std::ifstream stat_file(entry->path() / "stat");
        std::string stat;
        std::getline(stat_file, stat);
        // "pid (name) state parent ...": the name may hold anything but ends at the last ')'.
        const auto name_end = stat.rfind(')');
        if (name_end == std::string::npos) continue;
        char state = 0;
        pid_t parent = 0;
        if (std::sscanf(stat.c_str() + name_end + 1, " %c %d", &state, &parent) == 2) {
            parents.emplace_back(pid, parent);
        }
    }
    std::vector<pid_t> found;
    std::vector<pid_t> to_visit{root};
    while (!to_visit.empty()) {
        const pid_t parent = to_visit.back();
        to_visit.pop_back();
        for (const auto& [pid, its_parent] : parents) {
            if (its_parent != parent) continue;
            found.push_back(pid);
            to_visit.push_back(pid);
        }
    }
    return found;
}

ChildProcess::ChildProcess(pid_t pid, EventLoop& loop) : pid_(pid), loop_(loop) {
#ifdef SYS_pidfd_open
    exit_fd_.reset(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
#endif
}

ChildProcess::~ChildProcess() {
    if (!reaped_) stop(SIGKILL, false);
}

bool ChildProcess::ended() {
    if (reaped_) return true;
    int status = 0;
    pid_t done = 0;
    do {
        done = ::waitpid(pid_, &status, WNOHANG);
    } while (done < 0 && errno == EINTR);
    // ECHILD: someone else has reaped it; it has ended all the same.
    if (done == pid_ || (done < 0 && errno == ECHILD)) reaped_ = true;
    return reaped_;
}

void ChildProcess::stop(int signal_number, bool whole_group) {
    if (ended()) return;
    ::kill(whole_group ? -pid_ : pid_, signal_number);
    if (signal_number != SIGKILL) ::kill(whole_group ? -pid_ : pid_, SIGCONT);
    // The program is ending already, often by a signal: only the child's end counts here.
    const auto deadline = EventLoop::Clock::now() + kGraceToEnd;
    while (!ended() && EventLoop::Clock::now() < deadline) {
        const auto step = EventLoop::Clock::now() + (exit_fd_ ? kGraceToEnd : kLookAgain);
        if (exit_fd_) {
            loop_.wait_for(Watch{exit_fd_.get()}, std::min(step, deadline),
                           EventLoop::Signals::ignore);
        } else {
            loop_.wait({}, std::min(step, deadline), EventLoop::Signals::ignore);
        }
    }
    if (ended()) return;
    ::kill(whole_group ? -pid_ : pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
}

}  // namespace platform
