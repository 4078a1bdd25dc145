#include "platform/socket.hpp"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

namespace {

// A stream socket without a peer that had one: its caller reset the connection, even before it
// was accepted, and the error is still pending; or that error has been read, and the socket is
// left readable at its end, as a socket that never had a peer is not. A connect that failed
// leaves an error of its own.
bool lost_its_peer(int fd) {
    int error = 0;
    socklen_t size = sizeof error;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error != 0) {
        return error == ECONNRESET || error == EPIPE || error == ETIMEDOUT;
    }
    pollfd ready{fd, POLLIN, 0};
    return poll(&ready, 1, 0) == 1 && (ready.revents & POLLIN) != 0;
}

DescriptorKind socket_kind(int fd) {
    int value = 0;
    socklen_t size = sizeof value;
    if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &value, &size) != 0 || value != SOCK_STREAM) {
        return DescriptorKind::other_socket;
    }
    size = sizeof value;
    if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &value, &size) == 0 && value != 0) {
        return DescriptorKind::listening_socket;
    }
    sockaddr_storage peer{};
    socklen_t peer_size = sizeof peer;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_size) != 0 &&
        !(errno == ENOTCONN && lost_its_peer(fd))) {
        return DescriptorKind::unconnected_socket;
    }
    return DescriptorKind::connected_stream_socket;
}

}  // namespace

DescriptorKind descriptor_kind(int fd) {
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0) return DescriptorKind::not_open;
    switch (st.st_mode & S_IFMT) {
        case S_IFSOCK:
            return socket_kind(fd);
        case S_IFIFO:
            return DescriptorKind::pipe;
        case S_IFCHR:
            // Both are character devices: /dev/null fails isatty and so counts as a device.
            return isatty(fd) ? DescriptorKind::terminal : DescriptorKind::device;
        case S_IFBLK:
            return DescriptorKind::device;
        case S_IFREG:
            return DescriptorKind::file;
        case S_IFDIR:
            return DescriptorKind::folder;
        default:
            return DescriptorKind::other;
    }
}

bool same_open_file(int a, int b) {
    struct stat first {};
    struct stat second {};
    // Inode numbers are unique only within one device, so both must match; a failed fstat gives
    // false, even when a equals b.
    return fstat(a, &first) == 0 && fstat(b, &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

std::optional<bool> sends_at_once(int fd) {
    int on = 0;
    socklen_t size = sizeof on;
    if (getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, &size) != 0) return std::nullopt;
    return on != 0;
}

void set_sends_at_once(int fd, bool at_once) {
    const int on = at_once ? 1 : 0;
    // The result is ignored: where the option does not apply, nothing changes.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// Acts on the connection, so duplicates of the descriptor stop sending too; receiving still works.
void stop_sending(int fd) {
    ::shutdown(fd, SHUT_WR);
}

}  // namespace platform
