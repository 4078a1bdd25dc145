#pragma once

#include <termios.h>

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/terminal_size.hpp"

// The console: the terminal the program draws on and, when standard input is that terminal,
// reads keys from. Its modes are taken (no echo, no line editing, no signal keys, output bytes
// as they are) and given back as found. The program draws through a description of the
// terminal of its own, in non-blocking mode, so a terminal that stops reading never blocks it
// and the shell's description is left as it was.

namespace platform {

class TerminalDevice final {
  public:
    // The terminal of standard output, else that of standard input, else the controlling
    // terminal; null when the program has none to draw on.
    static std::unique_ptr<TerminalDevice> open_console(bool input_is_console,
                                                        bool output_is_console);
    ~TerminalDevice();
    TerminalDevice(const TerminalDevice&) = delete;
    TerminalDevice& operator=(const TerminalDevice&) = delete;

    int fd() const { return fd_; }
    // Where the program's bytes go; whether writes there may block (no description of its own).
    int output_fd() const { return output_fd_; }
    bool output_may_block() const { return output_may_block_; }
    TerminalSize size() const;
    std::uint8_t erase_character() const { return found_.c_cc[VERASE]; }
    const termios& modes_found() const { return found_; }

    void take();       // the program's modes
    void give_back();  // the modes as found

  private:
    TerminalDevice(int fd, bool owned);

    int fd_;
    bool owned_;
    termios found_{};
    bool have_modes_ = false;
    bool taken_ = false;
    int output_fd_ = -1;
    bool output_owned_ = false;
    bool output_may_block_ = true;
};

// True when the descriptor is a terminal, which is what counts as the console here.
bool is_console(int fd);

}  // namespace platform
