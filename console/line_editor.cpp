/*
 * Reads one reply line from the keyboard or from redirected input, edits it in a buffer and keeps
 * the screen in step. read_reply_line fetches keys until Enter, gathers plain characters into a
 * batch and puts that batch before acting on another command. Each edit runs in a fixed order:
 * begin_change saves the old cursor and length, the buffer changes, mark_changed notes where, and
 * show_change redraws from there. The display is moved only relative to the old cursor, so an edit
 * that skips a step leaves screen and buffer apart.
 */
#include "console/line_editor.hpp"

#include <algorithm>
#include <cstring>

#include "console/run_time_error.hpp"

namespace console {

namespace {

// Only ASCII letters and digits form words; codes above 127 count as gaps.
bool is_word_character(std::uint8_t c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

// The display is kept up when either side is the console; with neither, edits change only the
// buffer. Console input needs keys and redirected input needs input, as next_key uses that pointer
// unchecked.
LineEditor::LineEditor(ScreenState& screen, ConsoleFlags flags, terminal::KeySource* keys,
                       platform::ByteSource* input)
    : screen_(screen),
      flags_(flags),
      keys_(keys),
      input_(input),
      shows_(flags.input_is_console || flags.output_is_console) {}

std::string LineEditor::read_reply_line() {
    length_ = 0;
    cursor_ = 0;
    buffer_[0] = 0;
    insert_ = false;
    batch_count_ = 0;

    if (shows_) {
        // A prompt that ended at the right edge: the reply begins on the next row.
        if (screen_.in_pending_wrap()) {
            // The blank carries out the pending wrap, and the step back returns to the reply's
            // first cell.
            screen_.screen_write_char(' ');
            screen_.step_left();
        }
        screen_.set_cursor(CursorShape::hidden);
    }
    for (;;) {
        const EditKey key = next_key();
        if (key.command == EditCommand::ignored) continue;
        if (key.command == EditCommand::character) {
            add_to_batch(key.character);
            continue;
        }
        // Batched characters were typed under the old insert flag, so they go in before the flag
        // changes.
        put_batch();
        if (key.insert == InsertEffect::off) insert_ = false;
        if (key.insert == InsertEffect::toggled) insert_ = !insert_;
        if (key.command == EditCommand::enter) break;
        act_on(key);
    }
    finish_display();
    std::string reply(this->reply());
    if (screen_.mode() == OutputMode::stream) screen_.write_text(reply);
    return reply;
}

CursorShape LineEditor::waiting_shape() const {
    return insert_ ? CursorShape::half_block : CursorShape::underline;
}

EditKey LineEditor::next_key() {
    if (flags_.input_is_console) {
        const bool waiting = keys_->key_waiting();
        // Characters typed faster than they are read stay batched and are drawn in one go; once no
        // key waits, they must show before the wait.
        if (!waiting) put_batch();
        screen_.set_cursor(waiting_shape());
        // The terminal is brought up to date only where the program is about to wait.
        if (!waiting) screen_.present();
        const terminal::Key key = keys_->read_key();
        screen_.set_cursor(CursorShape::hidden);
        return edit_key_for(key);
    }
    const bool ready = input_->byte_ready();
    if (shows_) {
        screen_.set_cursor(waiting_shape());
        if (!ready) screen_.present();
    }
    const std::optional<std::uint8_t> byte = input_->read_byte();
    if (shows_) screen_.set_cursor(CursorShape::hidden);
    // Must not return, since the next line reads the byte.
    if (!byte) end_of_input();
    return edit_key_for_byte(*byte);
}

void LineEditor::act_on(const EditKey& key) {
    switch (key.command) {
        case EditCommand::backspace:
            if (cursor_ > 0) {
                erase(cursor_ - 1, 1);
            } else if (length_ > 0) {
                // At the reply's start Backspace erases the character under the cursor, as Delete
                // does.
                erase(0, 1);
            }
            break;
        case EditCommand::del:
            if (cursor_ < length_) erase(cursor_, 1);
            break;
        case EditCommand::left:
            if (cursor_ > 0) move_cursor(cursor_ - 1);
            break;
        case EditCommand::right:
            if (cursor_ < length_) {
                move_cursor(cursor_ + 1);
            } else {
                // Right at the reply's end lengthens it by a blank.
                const std::uint8_t blank = ' ';
                put(&blank, 1);
            }
            break;
        case EditCommand::home:
            move_cursor(0);
            break;
        case EditCommand::end:
            move_cursor(length_);
            break;
        case EditCommand::previous_word: {
            // In "ab  cd" with the cursor at 4, the first loop skips the gap back to 2 and the
            // second skips the word back to 0.
            std::size_t i = cursor_;
            while (i > 0 && !is_word_character(buffer_[i - 1]))
                --i;
            while (i > 0 && is_word_character(buffer_[i - 1]))
                --i;
            move_cursor(i);
            break;
        }
        case EditCommand::next_word: {
            std::size_t i = cursor_;
            while (i < length_ && is_word_character(buffer_[i]))
                ++i;
            while (i < length_ && !is_word_character(buffer_[i]))
                ++i;
            move_cursor(i);
            break;
        }
        case EditCommand::erase_to_end:
            erase(cursor_, length_ - cursor_);
            break;
        case EditCommand::erase_reply:
            erase(0, length_);
            break;
        case EditCommand::tab: {
            // Tab stops count from the reply's start.
            const std::size_t count = 8 - cursor_ % 8;
            std::array<std::uint8_t, 8> blanks;
            blanks.fill(' ');
            put(blanks.data(), count);
            break;
        }
        case EditCommand::label_bar:
            screen_.set_label_bar(!screen_.label_bar());
            break;
        case EditCommand::break_key:
            take_break();
        case EditCommand::bell:
            screen_.bell();
            break;
        case EditCommand::toggle_insert:
        case EditCommand::nothing:
        case EditCommand::character:
        case EditCommand::enter:
        case EditCommand::ignored:
            break;
    }
}

void LineEditor::add_to_batch(std::uint8_t character) {
    if (batch_count_ == batch_size) put_batch();
    batch_[batch_count_++] = character;
}

void LineEditor::put_batch() {
    if (batch_count_ == 0) return;
    const std::size_t count = batch_count_;
    batch_count_ = 0;
    put(batch_.data(), count);
}

// The characters go in all together or, when the reply would pass longest_reply, not at all, with
// one bell.
void LineEditor::put(const std::uint8_t* characters, std::size_t count) {
    // Overwriting grows the reply only past its end: cursor 3, length 5 and 4 characters give 7 -
    // 5 = 2.
    const std::size_t growth = insert_ ? count : std::max(cursor_ + count, length_) - length_;
    if (length_ + growth > longest_reply) {
        screen_.bell();
        return;
    }
    begin_change();
    if (insert_) {
        std::memmove(&buffer_[cursor_ + count], &buffer_[cursor_], length_ - cursor_);
    }
    std::memcpy(&buffer_[cursor_], characters, count);
    length_ += growth;
    buffer_[length_] = 0;
    mark_changed(cursor_);
    cursor_ += count;
    show_change();
}

// The range must lie within the reply, or the length left to move would wrap around.
void LineEditor::erase(std::size_t at, std::size_t count) {
    if (count == 0) return;
    begin_change();
    std::memmove(&buffer_[at], &buffer_[at + count], length_ - at - count);
    length_ -= count;
    buffer_[length_] = 0;
    // A cursor behind the range moves back by count, one inside it lands on its start: erasing 3
    // at 2 takes cursor 7 to 4 and cursor 4 to 2.
    if (cursor_ > at) cursor_ = cursor_ >= at + count ? cursor_ - count : at;
    mark_changed(at);
    show_change();
}

void LineEditor::move_cursor(std::size_t index) {
    if (index == cursor_) return;
    begin_change();
    cursor_ = index;
    show_change();
}

// At Enter, a break and the end of input the display stands at the reply's end.
void LineEditor::finish_display() {
    move_cursor(length_);
}

void LineEditor::take_break() {
    finish_display();
    if (keys_ != nullptr && flags_.input_is_console) keys_->discard_type_ahead();
    console::end_by_break();
}

void LineEditor::end_of_input() {
    // Characters still in the batch are dropped, neither put into the reply nor shown.
    batch_count_ = 0;
    finish_display();
    report_fatal_error(ErrorNumber::input_past_end_of_file);
}

void LineEditor::begin_change() {
    old_cursor_ = cursor_;
    old_length_ = length_;
    first_changed_ = kNothingChanged;
}

// Taking the minimum works only while kNothingChanged is larger than any reply position.
void LineEditor::mark_changed(std::size_t from) {
    first_changed_ = std::min(first_changed_, from);
}

void LineEditor::write_cell(std::size_t index) {
    screen_.screen_write_char(index < length_ ? buffer_[index] : ' ');
}

// Moves the display from one reply position to another: left by steps, right by writing again
// what stands there.
void LineEditor::step_display(std::size_t from, std::size_t to) {
    for (; from > to; --from)
        screen_.step_left();
    for (; from < to; ++from)
        write_cell(from);
}

// Inserting X at 1 in "abc" writes X, b and c from position 1, then steps back from 4 to 2. With
// nothing marked, only the cursor moves.
void LineEditor::show_change() {
    if (!shows_) return;
    std::size_t at = old_cursor_;
    if (first_changed_ != kNothingChanged) {
        step_display(at, first_changed_);
        for (at = first_changed_; at < length_; ++at)
            write_cell(at);
        // Blank what the reply no longer covers, then come back.
        for (std::size_t i = length_; i < old_length_; ++i)
            screen_.screen_write_char(' ');
        // Erasing the last of 3 characters leaves one stale cell: one blank covers it and one step
        // returns to the new end.
        for (std::size_t i = length_; i < old_length_; ++i)
            screen_.step_left();
    }
    step_display(at, cursor_);
    // The cursor never waits in the pending wrap: it stands on the cell it edits, on the next
    // row (which may scroll the viewport).
    if (screen_.in_pending_wrap()) {
        // Writes the character already due at the cursor, or a blank at the reply's end, so the
        // text stays unchanged.
        write_cell(cursor_);
        screen_.step_left();
    }
}

}  // namespace console
