#include "platform/terminal_device.hpp"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>

namespace platform {

bool is_console(int fd) {
    return ::isatty(fd) == 1;
}

std::unique_ptr<TerminalDevice> TerminalDevice::open_console(bool input_is_console,
                                                             bool output_is_console) {
    if (output_is_console) return std::unique_ptr<TerminalDevice>(new TerminalDevice(1, false));
    if (!input_is_console) return nullptr;
    // Standard output is redirected: draw on the controlling terminal, read keys from it too.
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) return std::unique_ptr<TerminalDevice>(new TerminalDevice(fd, true));
    return std::unique_ptr<TerminalDevice>(new TerminalDevice(0, false));
}

TerminalDevice::TerminalDevice(int fd, bool owned) : fd_(fd), owned_(owned) {
    have_modes_ = ::tcgetattr(fd_, &found_) == 0;
    // For debugging a caller's terminal: every byte sent, appended to this file.
    if (const char* log = std::getenv("ALDORAN_TERMINAL_LOG"); log != nullptr && *log != '\0') {
        log_fd_ = ::open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    }
}

TerminalDevice::~TerminalDevice() {
    give_back();
    if (owned_) ::close(fd_);
    if (log_fd_ >= 0) ::close(log_fd_);
}

TerminalSize TerminalDevice::size() const {
    winsize ws{};
    if (::ioctl(fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
        return {ws.ws_row, ws.ws_col};
    }
    return {25, 80};
}

void TerminalDevice::take() {
    if (!have_modes_ || taken_) return;
    termios raw = found_;
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                          ICRNL | IXON | IXOFF);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (::tcsetattr(fd_, TCSANOW, &raw) == 0) taken_ = true;
}

void TerminalDevice::give_back() {
    if (!taken_) return;
    ::tcsetattr(fd_, TCSANOW, &found_);
    taken_ = false;
}

void TerminalDevice::write(std::string_view bytes) {
    if (log_fd_ >= 0) {
        [[maybe_unused]] auto n = ::write(log_fd_, bytes.data(), bytes.size());
    }
    while (!bytes.empty() && !gone_) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            pollfd p{fd_, POLLOUT, 0};
            // A terminal that takes nothing for this long is as good as gone.
            if (::poll(&p, 1, 5000) <= 0) gone_ = true;
        } else {
            gone_ = true;
        }
    }
}

}  // namespace platform
