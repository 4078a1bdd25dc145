#pragma once

#include <optional>

namespace platform {

// Whether the descriptor is open and a stream socket (a caller's connection).
bool is_stream_socket(int fd);

// Whether two descriptors are the same file, socket or device.
bool same_open_file(int a, int b);

// Whether a TCP socket sends small writes at once (TCP_NODELAY) rather than holding them until
// what it sent before is acknowledged; none for anything but a TCP socket.
std::optional<bool> sends_at_once(int fd);
void set_sends_at_once(int fd, bool at_once);

}  // namespace platform
