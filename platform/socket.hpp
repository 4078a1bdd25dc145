#pragma once

namespace platform {

// Whether the descriptor is open and a stream socket (a caller's connection).
bool is_stream_socket(int fd);

}  // namespace platform
