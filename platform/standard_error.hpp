#pragma once

#include <string>

#include "platform/byte_stream.hpp"

namespace platform {

// Standard error as bytes; a failed write is ignored.
class StandardError final : public ByteSink {
  public:
    void write(std::string_view bytes) override;
};

// Whether the descriptor leads to the terminal the program draws on (terminal_fd, -1 when it
// has none). A terminal opened as /dev/tty counts as the device behind it.
bool shows_on_terminal(int fd, int terminal_fd);

// The system's own words for an error number.
std::string system_error_text(int error);

}  // namespace platform
