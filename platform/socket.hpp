#pragma once

#include <optional>

// What a descriptor is as far as a caller's connection goes, and the socket calls a door makes
// on it without changing the flags the board gave it.

namespace platform {

// What an open descriptor is, as far as a caller's connection is concerned.
enum class DescriptorKind {
    not_open,
    // A caller's connection, the only kind a door can talk on; also one its caller has closed
    // or reset since, even before it was accepted: a caller gone, not a wrong descriptor.
    connected_stream_socket,
    listening_socket,
    unconnected_socket,  // a stream socket that never had a peer
    other_socket,        // datagrams, sequenced packets
    pipe,
    terminal,
    device,  // any other device, /dev/null among them
    file,
    folder,
    other,
};

DescriptorKind descriptor_kind(int fd);

inline bool is_socket(DescriptorKind kind) {
    return kind == DescriptorKind::connected_stream_socket ||
           kind == DescriptorKind::listening_socket || kind == DescriptorKind::unconnected_socket ||
           kind == DescriptorKind::other_socket;
}

// Whether the descriptor is a stream socket: a caller's connection, or one that should have been.
inline bool is_stream_socket(int fd) {
    const DescriptorKind kind = descriptor_kind(fd);
    return is_socket(kind) && kind != DescriptorKind::other_socket;
}

// Whether two descriptors are the same file, socket or device.
bool same_open_file(int a, int b);

// Whether a TCP socket sends small writes at once (TCP_NODELAY) rather than holding them until
// what it sent before is acknowledged; none for anything but a TCP socket.
std::optional<bool> sends_at_once(int fd);
void set_sends_at_once(int fd, bool at_once);

// Tells the far end that nothing more will be sent, once what was sent has gone (a half close).
void stop_sending(int fd);

}  // namespace platform
