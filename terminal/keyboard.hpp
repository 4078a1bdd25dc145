#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <utility>

#include "platform/byte_stream.hpp"
#include "platform/interrupted.hpp"
#include "platform/signal_events.hpp"
#include "terminal/key_decoder.hpp"
#include "terminal/key_source.hpp"

namespace terminal {

// Keys from the terminal: bytes read as they come, decoded, and kept in order as type-ahead.
// A lone Esc becomes a key once no more bytes follow within the profile's timeout. A resize
// while waiting is passed on; a terminating signal or a hang-up ends the wait with Interrupted.
class Keyboard final : public KeySource {
  public:
    Keyboard(int fd, DecoderOptions options, std::chrono::milliseconds escape_timeout,
             platform::SignalEvents& signals, std::function<void()> on_resize);

    // The terminal the keys come from. Bytes read from it directly pass the keys kept here by.
    int fd() const { return fd_; }

    bool key_waiting() override;
    Key read_key() override;
    void discard_type_ahead() override;

  private:
    using Clock = std::chrono::steady_clock;

    // Reads what the terminal has, waiting at most `wait` (negative: without limit).
    void fill(int wait_ms);
    void decode();
    void handle_signals();

    int fd_;
    KeyDecoder decoder_;
    std::chrono::milliseconds escape_timeout_;
    platform::SignalEvents& signals_;
    std::function<void()> on_resize_;
    std::deque<Key> ready_;
    std::optional<Clock::time_point> partial_since_;
};

}  // namespace terminal
