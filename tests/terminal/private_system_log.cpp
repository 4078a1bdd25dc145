/*
 * Binds a Unix socket at a path outside /dev and builds a command line that links /dev/log to it
 * inside a private mount namespace. The constructor opens the socket, around() wraps the program's
 * command, and received() drains what has arrived without blocking. wait_for() polls received().
 * Text gathers in received_ across calls, so a result begins with the first message, not the
 * newest.
 */
#include "tests/terminal/private_system_log.hpp"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>

#include "tests/support/polling.hpp"

namespace terminal_test {

namespace {

// /dev as the program needs it, the log being the test's socket ($0). With the pseudo-terminals
// exhausted there is room for one, and the shell takes it for the program to hold: a terminal
// pool as a system with every terminal in use has it.
std::string private_dev(PrivateSystemLog::PseudoTerminals terminals) {
    const bool exhausted = terminals == PrivateSystemLog::PseudoTerminals::exhausted;
    // The steps are joined by &&, so a failed mount or link keeps the command from starting.
    // Descriptor 9 stays open across the exec, which keeps the single terminal taken.
    return std::string(
               "mount -t tmpfs none /dev && mknod -m 666 /dev/null c 1 3 && mkdir /dev/pts && "
               "mount -t devpts -o newinstance,ptmxmode=0666") +
           (exhausted ? ",max=1" : "") +
           " devpts /dev/pts && ln -s pts/ptmx /dev/ptmx && ln -s \"$0\" /dev/log && " +
           (exhausted ? "exec 9<>/dev/ptmx && " : "") + "exec \"$@\"";
}

}  // namespace

PrivateSystemLog::PrivateSystemLog(std::string path, Kind kind)
    : path_(std::move(path)), kind_(kind) {
    sockaddr_un address{};
    // The path needs room for its closing NUL, which the zeroed address supplies. A longer one
    // leaves fd_ at -1, and usable() is then false.
    if (path_.size() >= sizeof address.sun_path) return;
    const int type = kind_ == Kind::stream ? SOCK_STREAM : SOCK_DGRAM;
    // Non-blocking, so that accept4() in received() returns at once when no connection waits.
    fd_ = ::socket(AF_UNIX, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    address.sun_family = AF_UNIX;
    path_.copy(address.sun_path, path_.size());
    if (fd_ >= 0 &&
        (::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
         (kind_ == Kind::stream && ::listen(fd_, 16) != 0))) {
        ::close(fd_);
        fd_ = -1;
    }
}

PrivateSystemLog::~PrivateSystemLog() {
    for (const int connection : connections_)
        ::close(connection);
    if (fd_ >= 0) ::close(fd_);
    ::unlink(path_.c_str());
}

bool PrivateSystemLog::usable() const {
    return fd_ >= 0 &&
           std::system("unshare --mount --propagation private true >/dev/null 2>&1") == 0;
}

std::vector<std::string> PrivateSystemLog::around(const std::vector<std::string>& command,
                                                  PseudoTerminals terminals) const {
    // The shell takes the argument after its script as $0 and the rest as "$@". The link target is
    // therefore path_, and a relative path would be resolved from /dev.
    std::vector<std::string> argv = {"unshare", "--mount", "--propagation",        "private",
                                     "/bin/sh", "-c",      private_dev(terminals), path_};
    argv.insert(argv.end(), command.begin(), command.end());
    return argv;
}

std::string PrivateSystemLog::received() {
    char message[2048];
    if (kind_ == Kind::datagram) {
        // Each recv takes one datagram, so the newline marks a message's end; bytes beyond 2048
        // are lost.
        for (ssize_t n; (n = ::recv(fd_, message, sizeof message, MSG_DONTWAIT)) > 0;) {
            received_.append(message, static_cast<std::size_t>(n));
            received_ += '\n';
        }
        return received_;
    }
    // Connections stay open between calls, since a sender may log again on the same one.
    for (int connection; (connection = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;)
        connections_.push_back(connection);
    for (const int connection : connections_) {
        for (ssize_t n; (n = ::recv(connection, message, sizeof message, MSG_DONTWAIT)) > 0;) {
            // Converting byte by byte keeps a message whole when it is split over two reads:
            // "a\0b\0" becomes "a\nb\n".
            for (const char byte : std::string_view(message, static_cast<std::size_t>(n)))
                received_ += byte == '\0' ? '\n' : byte;
        }
    }
    return received_;
}

std::string PrivateSystemLog::wait_for(const std::string& text,
                                       std::chrono::milliseconds deadline) {
    // On a timeout the text gathered so far is still returned, so the caller has to check it.
    test_support::eventually([&] { return received().find(text) != std::string::npos; }, deadline);
    return received_;
}

}  // namespace terminal_test
