/*
 * Closes the descriptor held before taking on another.
 */
#include "platform/descriptor.hpp"

#include <unistd.h>

namespace platform {

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
    // Emptying `other` first lets a self-move keep its descriptor.
    reset(std::exchange(other.fd_, -1));
    return *this;
}

void Descriptor::reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

}  // namespace platform
