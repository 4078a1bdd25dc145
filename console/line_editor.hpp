#pragma once

#include <string>

#include "console/console_flags.hpp"
#include "console/reply_reader.hpp"
#include "console/screen_state.hpp"
#include "platform/byte_stream.hpp"
#include "platform/key_source.hpp"

namespace console {

// Reads one reply: keys from the console keyboard, or bytes from a redirected standard input.
// Typed characters are echoed on the console's screen; Backspace takes the last one back.
class LineEditor final : public ReplyReader {
  public:
    // keys is used when standard input is the console, input otherwise.
    LineEditor(ScreenState& screen, ConsoleFlags flags, platform::KeySource* keys,
               platform::ByteSource* input)
        : screen_(screen), flags_(flags), keys_(keys), input_(input) {}

    std::string read_reply_line() override;

  private:
    bool echo() const { return flags_.input_is_console || flags_.output_is_console; }
    void put(std::string& reply, std::uint8_t byte);
    void take_back(std::string& reply);
    std::string read_from_console();
    std::string read_from_input();
    std::string finish(std::string reply);

    ScreenState& screen_;
    ConsoleFlags flags_;
    platform::KeySource* keys_;
    platform::ByteSource* input_;
};

}  // namespace console
