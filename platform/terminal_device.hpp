#pragma once

#include <termios.h>

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/byte_stream.hpp"
#include "platform/terminal_size.hpp"

namespace platform {

// The console: the terminal the program draws on and, when standard input is that terminal,
// reads keys from. Its modes are taken once (no echo, no line editing, no signal keys, output
// bytes as they are) and given back as found.
class TerminalDevice final : public ByteSink {
  public:
    // The terminal of standard output, else that of standard input, else the controlling
    // terminal; null when the program has none to draw on.
    static std::unique_ptr<TerminalDevice> open_console(bool input_is_console,
                                                        bool output_is_console);
    ~TerminalDevice() override;
    TerminalDevice(const TerminalDevice&) = delete;
    TerminalDevice& operator=(const TerminalDevice&) = delete;

    int fd() const { return fd_; }
    TerminalSize size() const;
    std::uint8_t erase_character() const { return found_.c_cc[VERASE]; }
    const termios& modes_found() const { return found_; }

    void take();       // the program's modes
    void give_back();  // the modes as found

    // Every byte, retried on interruption; a terminal that has gone away takes nothing more.
    void write(std::string_view bytes) override;
    bool gone() const { return gone_; }

  private:
    TerminalDevice(int fd, bool owned);

    int fd_;
    bool owned_;
    termios found_{};
    bool have_modes_ = false;
    bool taken_ = false;
    bool gone_ = false;
    int log_fd_ = -1;
};

// True when the descriptor is a terminal, which is what counts as the console here.
bool is_console(int fd);

}  // namespace platform
