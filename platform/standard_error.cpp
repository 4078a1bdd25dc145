#include "platform/standard_error.hpp"

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <optional>

namespace platform {

namespace {

// The terminal device behind a descriptor. /dev/tty names no device of its own, so the kernel
// is asked which terminal it stands for.
std::optional<dev_t> terminal_device_of(int fd) {
    if (fd < 0 || ::isatty(fd) != 1) return std::nullopt;
    unsigned int device = 0;
    if (::ioctl(fd, TIOCGDEV, &device) == 0) return static_cast<dev_t>(device);
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISCHR(status.st_mode)) return std::nullopt;
    return status.st_rdev;
}

}  // namespace

void StandardError::write(std::string_view bytes) {
    if (given_up_ || bytes.empty()) return;
    const auto outcome = loop_.write(fd_, bytes, true, stall_limit, std::chrono::milliseconds{0});
    if (outcome != EventLoop::WriteOutcome::written) given_up_ = true;
}

bool shows_on_terminal(int fd, int terminal_fd) {
    const auto device = terminal_device_of(fd);
    return device && device == terminal_device_of(terminal_fd);
}

std::string system_error_text(int error) {
    return std::strerror(error);
}

}  // namespace platform
