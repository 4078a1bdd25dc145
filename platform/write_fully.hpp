#pragma once

#include <errno.h>
#include <unistd.h>

#include <cstddef>

// Writes all the bytes, retrying after interruptions; stops at the first failure. Safe in a
// signal handler: no allocation, no locks.

namespace platform {

inline bool write_fully(int fd, const char* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n > 0) {
            bytes += n;
            size -= static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace platform
