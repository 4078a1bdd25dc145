/*
 * Runs systemd-socket-activate as a child process in a test's folder and answers questions about
 * it from outside. The constructor sends the launcher's standard error to a log file; listening(),
 * door() and door_ended() each read that file afresh and look for the launcher's messages, so
 * their answers change as the log grows. doors_running() goes through /proc instead and picks
 * processes by session, which needs the launcher to lead its own session, so that its pid is the
 * session's number.
 */
#include "tests/terminal/socket_launcher.hpp"

#include <fcntl.h>

#include <charconv>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <stdexcept>

#include "tests/support/polling.hpp"
#include "tests/terminal/program_fixture.hpp"
#include "tests/terminal/telnet_session.hpp"
#include "tests/terminal/terminal_harness.hpp"

namespace terminal_test {

namespace {

using namespace std::chrono_literals;

// The session of a process, from its stat line: "pid (name) state ppid pgrp session ...".
std::optional<pid_t> session_of(const std::string& stat) {
    // The name may itself hold spaces and parentheses, so the fields are taken after the last ')':
    // in "812 (a) b) S 1 812 812" the parent is 1 and the session 812.
    const auto name_end = stat.rfind(')');
    if (name_end == std::string::npos) return std::nullopt;
    char state = 0;
    int parent = 0, group = 0, session = 0;
    if (std::sscanf(stat.c_str() + name_end + 1, " %c %d %d %d", &state, &parent, &group,
                    &session) != 4) {
        return std::nullopt;
    }
    return session;
}

}  // namespace

SocketLauncher::SocketLauncher(const WorkFolder& folder, std::vector<std::string> door)
    : log_(folder.path() + "/.launcher"), port_(free_loopback_port()) {
    const std::string listen = "127.0.0.1:" + std::to_string(port_);
    if (door.empty()) door = {build_dir_binary()};
    std::vector<std::string> arguments = {"systemd-socket-activate", "--inetd", "--accept", "-l",
                                          listen};
    arguments.insert(arguments.end(), door.begin(), door.end());
    test_support::ChildStart start;
    start.argv = std::move(arguments);
    start.environment = test_support::inherited_environment();
    start.cwd = folder.path();
    // Emptied on opening, so that a line left by an earlier launcher in the same folder cannot
    // answer for this one.
    test_support::Descriptor log(
        ::open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (log.get() < 0) throw std::runtime_error("socket launcher: cannot open " + log_);
    start.streams[2] = log.get();
    launcher_ = std::make_unique<test_support::ChildProcess>(start);
    pid_ = launcher_->pid();
    test_support::eventually([this] { return listening(); });
}

SocketLauncher::~SocketLauncher() = default;

bool SocketLauncher::listening() const {
    return read_file(log_).find("Listening on") != std::string::npos;
}

std::optional<pid_t> SocketLauncher::door() const {
    std::smatch found;
    const std::string log = read_file(log_);
    // The search stops at the first match, so later connections do not change the answer. The
    // match points into log, which must outlive it.
    if (!std::regex_search(log, found, std::regex("as PID ([0-9]+)"))) return std::nullopt;
    return static_cast<pid_t>(std::stoi(found[1]));
}

bool SocketLauncher::door_ended() const {
    return read_file(log_).find("died with code") != std::string::npos;
}

std::vector<pid_t> SocketLauncher::doors_running() const {
    std::vector<pid_t> running;
    std::error_code error;
    for (std::filesystem::directory_iterator entry("/proc", error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        pid_t pid = 0;
        if (std::from_chars(name.data(), name.data() + name.size(), pid).ec != std::errc{} ||
            pid == pid_) {
            continue;
        }
        // A process that ended since the scan gives an empty line; session_of then returns
        // nullopt, which never equals pid_.
        std::ifstream stat_file(entry->path() / "stat");
        std::string stat;
        std::getline(stat_file, stat);
        if (session_of(stat) == pid_) running.push_back(pid);
    }
    return running;
}

}  // namespace terminal_test
