#pragma once

namespace platform {

// Whether the descriptor is open and a stream socket (a caller's connection).
bool is_stream_socket(int fd);

// Whether two descriptors are the same file, socket or device.
bool same_open_file(int a, int b);

}  // namespace platform
