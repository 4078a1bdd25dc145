// The line editor fed any stream of keys: whenever it waits for a key, the screen shows the prompt
// and exactly the reply after it, blanks beyond, the cursor on the cell of the cursor index; a
// reply never grows past 255 characters, and the line it returns is the one shown.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "console/line_editor.hpp"
#include "console/run_time_error.hpp"
#include "console/screen_state.hpp"
#include "fuzz/fuzz_check.hpp"
#include "tests/support/byte_sinks.hpp"
#include "tests/support/fake_display.hpp"

namespace {

using console::Position;
using terminal::Key;
using terminal::KeyName;

using NullDisplay = test_support::FakeDisplay;
using test_support::NullSink;

struct NoMoreKeys {};

class Rig;

// Keys from the fuzz input; a pause (no key waiting) between groups of them.
class FuzzKeys final : public terminal::KeySource {
  public:
    explicit FuzzKeys(Rig& rig) : rig_(rig) {}
    void add(Key key, bool pause_after) { keys_.push_back({key, pause_after}); }
    bool key_waiting() override { return !keys_.empty() && !paused_; }
    Key read_key() override;
    void discard_type_ahead() override { keys_.clear(); }

  private:
    struct Entry {
        Key key;
        bool pause_after;
    };
    Rig& rig_;
    std::deque<Entry> keys_;
    bool paused_ = false;
};

class Rig {
  public:
    Rig()
        : screen_(console::ScreenSetup{}, &display_, out_),
          keys_(*this),
          editor_(screen_, {}, &keys_, nullptr) {
        screen_.clear_screen();
    }

    void prompt(int row, std::string_view text) {
        while (screen_.position().row < row)
            screen_.new_line();
        prompt_ = text;
        prompt_row_ = screen_.position().row;
        scrolls_at_prompt_ = screen_.frame().scrolls;
        screen_.write_text(text);
    }

    FuzzKeys& keys() { return keys_; }
    console::LineEditor& editor() { return editor_; }
    void set_context(std::string context) { context_ = std::move(context); }

    // What a person sees while the editor waits.
    void check_waiting() {
        const std::string reply(editor_.reply());
        FUZZ_CHECK(reply.size() <= console::LineEditor::longest_reply, context_);
        FUZZ_CHECK(editor_.cursor_index() <= reply.size(), context_);
        const std::string text = prompt_ + reply;
        // The frame is a copy of the screen: taken once per wait.
        const int rows_up = static_cast<int>(screen_.frame().scrolls - scrolls_at_prompt_);
        // Built only when a check fails.
        const auto where = [&] {
            return context_ + "\nwaiting with reply \"" + fuzz::printable(reply) + "\"";
        };
        // Blanks are checked as far as any reply has reached: that is where a deleted character
        // could linger.
        longest_shown_ = std::max(longest_shown_, text.size());
        for (int i = 0; i <= static_cast<int>(longest_shown_); ++i) {
            const Position at = place_at(i, rows_up);
            if (at.row > screen_.height() - 1) break;
            if (at.row < 1) continue;  // scrolled off the top
            const auto index = static_cast<std::size_t>(i);
            const std::uint8_t expected =
                index < text.size() ? static_cast<std::uint8_t>(text[index]) : ' ';
            FUZZ_CHECK(screen_.cell(at.row, at.col).glyph == expected,
                       where() + " at " + std::to_string(at.row) + "," + std::to_string(at.col) +
                           ": " + std::to_string(screen_.cell(at.row, at.col).glyph));
        }
        FUZZ_CHECK(screen_.position() ==
                       place_at(static_cast<int>(prompt_.size() + editor_.cursor_index()), rows_up),
                   where() + " cursor index " + std::to_string(editor_.cursor_index()));
        FUZZ_CHECK(screen_.cursor() == (editor_.insert_mode() ? terminal::CursorShape::half_block
                                                              : terminal::CursorShape::underline),
                   where());
    }

  private:
    // rows_up: how far the screen has scrolled since the prompt was written.
    Position place_at(int offset, int rows_up) const {
        return {prompt_row_ - rows_up + offset / screen_.width(), offset % screen_.width() + 1};
    }

    NullDisplay display_;
    NullSink out_;
    console::ScreenState screen_;
    FuzzKeys keys_;
    console::LineEditor editor_;
    std::string prompt_;
    int prompt_row_ = 1;
    std::uint64_t scrolls_at_prompt_ = 0;
    std::string context_;
    std::size_t longest_shown_ = 0;
};

Key FuzzKeys::read_key() {
    if (keys_.empty()) throw NoMoreKeys{};
    // Waiting for a key: the screen must be right now.
    rig_.check_waiting();
    const Entry entry = keys_.front();
    keys_.pop_front();
    paused_ = entry.pause_after;
    return entry.key;
}

// A key from two bytes: mostly characters and control codes, the rest named keys with modifiers.
Key key_from(std::uint8_t kind, std::uint8_t value) {
    Key key;
    if (kind < 160) {
        key.code = value;
        if (kind >= 150) key.modifiers = terminal::modifier::alt;
        return key;
    }
    key.name = static_cast<KeyName>(1 + kind % 23);  // up .. f12
    key.modifiers = value & 7;
    return key;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    Rig rig;
    const int row = 1 + static_cast<int>(input.below(24));
    const std::size_t prompt_length = input.below(100);
    rig.prompt(row, std::string(prompt_length, 'P').substr(0, prompt_length));
    std::string described;
    while (input.size() >= 2) {
        const std::uint8_t kind = input.byte();
        const std::uint8_t value = input.byte();
        // The low bit of the value of a character key, or a bit of the kind, says whether the
        // next key is already waiting (pasted) or comes later (typed).
        rig.keys().add(key_from(kind & 0xFE, value), (kind & 1) != 0);
        described += "(" + std::to_string(kind) + "," + std::to_string(value) + ")";
    }
    rig.keys().add(Key{.code = 13}, true);
    rig.set_context("prompt row " + std::to_string(row) + " length " +
                    std::to_string(prompt_length) + " keys " + described);
    try {
        const std::string line = rig.editor().read_reply_line();
        FUZZ_CHECK(line.size() <= console::LineEditor::longest_reply, "");
        FUZZ_CHECK(line == rig.editor().reply(), "the line returned is not the reply shown");
    } catch (const console::BreakKey&) {
    } catch (const NoMoreKeys&) {
        // Enter came as type-ahead and was thrown away with it, or was taken by an earlier key.
    }
    return 0;
}
