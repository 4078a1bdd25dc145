#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/console_flags.hpp"
#include "console/edit_key.hpp"
#include "console/reply_reader.hpp"
#include "console/screen_state.hpp"
#include "platform/byte_stream.hpp"
#include "terminal/key_source.hpp"

// The line editor that reads one reply: keys or redirected bytes in, the reply echoed through
// the screen model. Which key does what is console/edit_key's table; prompting and scanning are
// prompted_input's.

namespace console {

// Reads and edits one reply: keys from the console keyboard, or bytes from a redirected
// standard input. The reply is echoed from the output position on, through the screen model,
// by single-cell steps only: the editor never knows where on the screen the reply stands.
class LineEditor final : public ReplyReader {
  public:
    static constexpr std::size_t longest_reply = 255;
    static constexpr std::size_t batch_size = 16;

    // keys is used when standard input is the console, input otherwise.
    LineEditor(ScreenState& screen, ConsoleFlags flags, terminal::KeySource* keys,
               platform::ByteSource* input);

    std::string read_reply_line() override;

    // The reply being typed, as it stands between keys.
    std::string_view reply() const {
        return {reinterpret_cast<const char*>(buffer_.data()), length_};
    }
    std::size_t cursor_index() const { return cursor_; }
    bool insert_mode() const { return insert_; }

  private:
    static constexpr std::size_t kNothingChanged = longest_reply + 1;

    EditKey next_key();
    CursorShape waiting_shape() const;
    void act_on(const EditKey& key);
    void add_to_batch(std::uint8_t character);
    void put_batch();
    void put(const std::uint8_t* characters, std::size_t count);
    void erase(std::size_t at, std::size_t count);
    void move_cursor(std::size_t index);
    void finish_display();
    [[noreturn]] void take_break();
    [[noreturn]] void end_of_input();

    // Redisplay: begin_change notes where the display stands, show_change brings it up to date.
    void begin_change();
    void mark_changed(std::size_t from);
    void show_change();
    void write_cell(std::size_t index);
    void step_display(std::size_t from, std::size_t to);

    ScreenState& screen_;
    ConsoleFlags flags_;
    terminal::KeySource* keys_;
    platform::ByteSource* input_;
    bool shows_;  // the reply is echoed on the console's screen

    std::array<std::uint8_t, longest_reply + 1> buffer_{};  // the reply and its zero byte
    std::size_t length_ = 0;
    std::size_t cursor_ = 0;
    bool insert_ = false;
    std::array<std::uint8_t, batch_size> batch_{};
    std::size_t batch_count_ = 0;

    std::size_t old_cursor_ = 0;
    std::size_t old_length_ = 0;
    std::size_t first_changed_ = kNothingChanged;
};

}  // namespace console
