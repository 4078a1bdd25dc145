#include "platform/system_log.hpp"

#include <errno.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <ctime>
#include <string>
#include <utility>

namespace platform {

namespace {

// The daemon facility (3) at the error (3) or notice (5) level, as the log's priority number.
constexpr int priority_of(SystemLog::Level level) {
    return 3 * 8 + (level == SystemLog::Level::error ? 3 : 5);
}

}  // namespace

SystemLog::SystemLog(std::string socket_path) : socket_path_(std::move(socket_path)) {
    connect();
}

SystemLog::~SystemLog() {
    if (fd_ >= 0) ::close(fd_);
}

void SystemLog::connect() {
    if (fd_ >= 0) ::close(fd_);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket_path_.c_str());
    // A datagram first, as most logs take; a log on a stream socket refuses one as the wrong
    // type. Close on exec, so that a command started later never holds it; never waiting, so a
    // log that takes no more connections just now is no log.
    for (const int type : {SOCK_DGRAM, SOCK_STREAM}) {
        fd_ = ::socket(AF_UNIX, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd_ < 0) return;
        stream_ = type == SOCK_STREAM;
        // No log listening now is no reason to give up: it is asked again at the next line.
        if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ||
            errno != EPROTOTYPE) {
            return;
        }
        ::close(fd_);
        fd_ = -1;
    }
}

void SystemLog::write_line(std::string_view line, Level level) {
    if (fd_ < 0) connect();
    if (fd_ < 0) return;
    std::array<char, 32> stamp{};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    std::strftime(stamp.data(), stamp.size(), "%b %e %T", &local);
    std::string message = "<" + std::to_string(priority_of(level)) + ">" + stamp.data() +
                          " aldoran[" + std::to_string(::getpid()) + "]: ";
    message.append(line);
    // A log that does not read is not waited for: the line is dropped, and the door goes on.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // On a stream each message ends with a NUL byte, as syslog(3) sends it.
        const std::size_t size = message.size() + (stream_ ? 1 : 0);
        const ssize_t sent = ::send(fd_, message.c_str(), size, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent >= 0 && static_cast<std::size_t>(sent) < size) {
            // The rest would wait; ending the connection ends the message where it was cut,
            // and the next line starts on a new one.
            ::close(fd_);
            fd_ = -1;
            return;
        }
        if (sent >= 0) return;
        if (errno != ENOTCONN && errno != ECONNREFUSED && errno != EPIPE && errno != ECONNRESET)
            return;
        connect();
        if (fd_ < 0) return;
    }
}

}  // namespace platform
