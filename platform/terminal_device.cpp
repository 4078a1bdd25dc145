/*
 * Chooses the terminal to draw on, opens a second, non-blocking description of it for output, and
 * switches its modes. The constructor saves the modes as found before anything changes them;
 * take() derives the program's modes from that copy and give_back() restores it. The destructor
 * restores the modes first, while the descriptors are still open.
 */
#include "platform/terminal_device.hpp"

#include <errno.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <string>

namespace platform {

bool is_console(int fd) {
    return ::isatty(fd) == 1;
}

std::unique_ptr<TerminalDevice> TerminalDevice::open_console(bool input_is_console,
                                                             bool output_is_console) {
    // Descriptors 0 and 1 are passed as not owned, so the destructor leaves them open.
    if (output_is_console) return std::unique_ptr<TerminalDevice>(new TerminalDevice(1, false));
    if (!input_is_console) return nullptr;
    // Standard output is redirected: draw on the controlling terminal, read keys from it too.
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) return std::unique_ptr<TerminalDevice>(new TerminalDevice(fd, true));
    return std::unique_ptr<TerminalDevice>(new TerminalDevice(0, false));
}

TerminalDevice::TerminalDevice(int fd, bool owned) : fd_(fd), owned_(owned) {
    have_modes_ = ::tcgetattr(fd_, &found_) == 0;
    // Opening the descriptor's /proc entry opens the terminal anew: a description of our own,
    // whose non-blocking mode nobody else sees.
    const std::string path = "/proc/self/fd/" + std::to_string(fd_);
    output_fd_ = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (output_fd_ >= 0 && ::isatty(output_fd_) == 1) {
        output_owned_ = true;
        output_may_block_ = false;
    } else {
        // What opened is not a terminal, so fd_ itself is written to. Its flags are only read
        // here, and a failed fcntl counts as "may block".
        if (output_fd_ >= 0) ::close(output_fd_);
        output_fd_ = fd_;
        const int flags = ::fcntl(fd_, F_GETFL);
        output_may_block_ = flags < 0 || (flags & O_NONBLOCK) == 0;
    }
}

TerminalDevice::~TerminalDevice() {
    give_back();
    if (output_owned_) ::close(output_fd_);
    if (owned_) ::close(fd_);
}

TerminalSize TerminalDevice::size() const {
    winsize ws{};
    // A terminal that reports zero rows or columns gets the default size below.
    if (::ioctl(fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
        return {ws.ws_row, ws.ws_col};
    }
    return {25, 80};
}

void TerminalDevice::take() {
    // Without saved modes there would be nothing to give back, so the terminal is left alone.
    if (!have_modes_ || taken_) return;
    termios raw = found_;
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                          ICRNL | IXON | IXOFF);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    // A blocking read returns once one byte is there, with no timeout.
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (::tcsetattr(fd_, TCSANOW, &raw) == 0) taken_ = true;
}

void TerminalDevice::give_back() {
    if (!taken_) return;
    ::tcsetattr(fd_, TCSANOW, &found_);
    taken_ = false;
}

}  // namespace platform
