#pragma once

#include <unistd.h>

#include <cstddef>

// What the floors (the least a start or an echo needs) share: writing to standard output with
// nothing but the C library, so that they measure no code of ours.

namespace bench {

// Writes all the bytes to standard output; stops at the first failure.
inline void write_all(const char* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(1, bytes, size);
        if (n <= 0) return;
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
}

}  // namespace bench
