#pragma once

#include <chrono>
#include <deque>
#include <optional>

#include "platform/console_link.hpp"
#include "platform/interrupted.hpp"
#include "terminal/key_decoder.hpp"
#include "terminal/key_source.hpp"

// Keys from the console: bytes read through its link as they come, decoded, and kept in order
// as type-ahead. A lone Esc becomes a key once no more bytes follow within the profile's
// timeout, counted from its arrival whatever comes between. A terminating signal or a hang-up
// ends the wait with Interrupted; resizes and the like go to the loop's listener meanwhile.

namespace terminal {

class Keyboard final : public KeySource {
  public:
    using Clock = std::chrono::steady_clock;

    Keyboard(platform::ConsoleLink& link, DecoderOptions options,
             std::chrono::milliseconds escape_timeout);

    platform::ConsoleLink& link() { return link_; }

    bool key_waiting() override;
    Key read_key() override;
    void discard_type_ahead() override;
    // Waits until the link's far end has answered what the link asked when it opened, or the
    // deadline has passed. Keys that come meanwhile wait as type-ahead, and what the link
    // reported (a window size, a terminal's name) has reached the loop's listener on return.
    void await_settled(Clock::time_point deadline);
    // The far end turned out to be another kind of terminal: its bytes are read its way now.
    void set_decoding(DecoderOptions options, std::chrono::milliseconds escape_timeout);

  private:
    // Reads what the console has, waiting until the deadline at most (none: without limit).
    void fill(std::optional<Clock::time_point> deadline);
    void decode();

    platform::ConsoleLink& link_;
    KeyDecoder decoder_;
    std::chrono::milliseconds escape_timeout_;
    std::deque<Key> ready_;
    std::optional<Clock::time_point> partial_since_;
};

}  // namespace terminal
