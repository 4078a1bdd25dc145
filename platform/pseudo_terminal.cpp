#include "platform/pseudo_terminal.hpp"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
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
    termios command_modes{};
    if (modes) {
        command_modes = *modes;
    } else {
        ::tcgetattr(slave_.get(), &command_modes);
    }
    // The keys are a caller's, maybe a stranger's: only the break signals the command. Quit
    // would dump its core, and a stop would hold it with nobody there to continue it.
    command_modes.c_cc[VQUIT] = _POSIX_VDISABLE;
    command_modes.c_cc[VSUSP] = _POSIX_VDISABLE;
#ifdef VDSUSP
    command_modes.c_cc[VDSUSP] = _POSIX_VDISABLE;
#endif
    ::tcsetattr(slave_.get(), TCSANOW, &command_modes);
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(size.rows);
    ws.ws_col = static_cast<unsigned short>(size.cols);
    ::ioctl(slave_.get(), TIOCSWINSZ, &ws);
    ::fcntl(master_.get(), F_SETFL, ::fcntl(master_.get(), F_GETFL) | O_NONBLOCK);
    return 0;
}

}  // namespace platform
