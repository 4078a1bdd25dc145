#include "platform/pseudo_terminal.hpp"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>

namespace platform {

int PseudoTerminal::open(TerminalSize size, const std::optional<termios>& modes) {
    master_.reset(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    std::array<char, 128> name{};
    if (!master_ || ::grantpt(master_.get()) != 0 || ::unlockpt(master_.get()) != 0 ||
        ::ptsname_r(master_.get(), name.data(), name.size()) != 0) {
        return errno;
    }
    slave_path_ = name.data();
    slave_.reset(::open(name.data(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!slave_) return errno;
    if (modes) ::tcsetattr(slave_.get(), TCSANOW, &*modes);
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(size.rows);
    ws.ws_col = static_cast<unsigned short>(size.cols);
    ::ioctl(slave_.get(), TIOCSWINSZ, &ws);
    ::fcntl(master_.get(), F_SETFL, ::fcntl(master_.get(), F_GETFL) | O_NONBLOCK);
    return 0;
}

}  // namespace platform
