#pragma once

#include <chrono>
#include <string>

#include "platform/byte_stream.hpp"
#include "platform/event_loop.hpp"

// Standard error as bytes, written through the loop so that it never holds the program up. Its
// open file description is shared with whoever started the program, so its mode is left as it
// is: each write waits until the descriptor has room and stays within what a ready pipe takes
// at once. A write waits for room at most the stall limit, and not at all once a terminating
// signal has come; after one stall nothing more is tried.

namespace platform {

class StandardError final : public ByteSink {
  public:
    static constexpr std::chrono::milliseconds stall_limit{5'000};

    explicit StandardError(EventLoop& loop, int fd = 2) : loop_(loop), fd_(fd) {}
    void write(std::string_view bytes) override;

  private:
    EventLoop& loop_;
    int fd_;
    bool given_up_ = false;
};

// Whether the descriptor leads to the terminal the program draws on (terminal_fd, -1 when it
// has none). A terminal opened as /dev/tty counts as the device behind it.
bool shows_on_terminal(int fd, int terminal_fd);

// The system's own words for an error number.
std::string system_error_text(int error);

}  // namespace platform
