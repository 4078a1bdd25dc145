#include "platform/job_control.hpp"

#include <unistd.h>

#include <fstream>
#include <string>

namespace platform {

namespace {

// A parent in the same group, as a script's shell that runs the program, leaves the question to
// its own parent; a chain longer than this is no shell's job.
constexpr int kMostAncestors = 64;

// The parent of another process, from /proc; 0 when it cannot be read.
pid_t parent_of(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return 0;
    // The name in parentheses may hold anything; the state and the parent follow its end.
    const auto name_end = line.rfind(')');
    if (name_end == std::string::npos || name_end + 4 >= line.size()) return 0;
    try {
        return static_cast<pid_t>(std::stol(line.substr(name_end + 4)));
    } catch (const std::exception&) {
        return 0;
    }
}

bool group_has_a_shell() {
    const pid_t group = ::getpgrp();
    const pid_t session = ::getsid(0);
    pid_t parent = ::getppid();
    for (int depth = 0; depth < kMostAncestors && parent > 1; ++depth) {
        if (::getsid(parent) != session) return false;
        if (::getpgid(parent) != group) return true;
        parent = parent_of(parent);
    }
    return false;
}

}  // namespace

bool stop_would_be_continued() {
    return ::isatty(0) == 1 && ::tcgetpgrp(0) == ::getpgrp() && group_has_a_shell();
}

}  // namespace platform
