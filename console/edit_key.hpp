#pragma once

#include <cstdint>

#include "terminal/key_decoder.hpp"

// The line editor's key table: what each key does to a reply, at a glance in one table.
// Which bytes make a key is terminal/'s business; acting on the command is the editor's.

namespace console {

// What a key stroke asks of the line editor.
enum class EditCommand : std::uint8_t {
    character,  // EditKey::character goes into the reply
    enter,
    backspace,
    del,
    toggle_insert,
    left,
    right,
    home,
    end,
    previous_word,
    next_word,
    erase_to_end,
    erase_reply,
    tab,
    nothing,    // acted on like any command, but changes nothing
    label_bar,  // the function-key label bar on or off
    break_key,
    bell,
    ignored,  // as if the key had not been pressed
};

// What a key does to the insert flag.
enum class InsertEffect : std::uint8_t { unchanged, off, toggled };

struct EditKey {
    EditCommand command = EditCommand::ignored;
    InsertEffect insert = InsertEffect::unchanged;
    std::uint8_t character = 0;  // for EditCommand::character: a byte 1 to 255

    friend bool operator==(const EditKey&, const EditKey&) = default;
};

// A key from the console's keyboard.
EditKey edit_key_for(const terminal::Key& key);
// A byte of redirected standard input: the key that delivers the same code, except that a byte
// 0 is the character 254.
EditKey edit_key_for_byte(std::uint8_t byte);

}  // namespace console
