/*
 * Turns a key stroke, or a byte of redirected input, into an editing command, its effect on the
 * insert flag and, for a plain character, the byte to enter. One constant table holds the whole
 * mapping: edit_key_for walks it from the top and takes the first row with a stroke that fits. The
 * rows for special codes therefore stand above the catch-all rows at the bottom, and a new row
 * must keep to that order. Bytes go through the same table as keys, and no state is kept between
 * calls.
 */
#include "console/edit_key.hpp"

#include <array>

namespace console {

namespace {

using terminal::Key;
using terminal::KeyName;
namespace modifier = terminal::modifier;

// How one stroke of the key table is recognised.
enum class Match : std::uint8_t {
    none,               // an unused place in a row
    code,               // the character with this code, no modifier
    key,                // the named key, without Ctrl or Alt (Shift does not change it)
    ctrl_key,           // the named key with Ctrl, without Alt
    alt_letter,         // Alt with a letter, a digit, '-' or '='
    function_key,       // F1 to F12 alone
    modified_function,  // F1 to F12 with Shift, Ctrl or Alt
    any_character,      // any other character, codes 1 to 255
    any_key,            // anything else
};

// The match kind decides which other field counts: name for key and ctrl_key, code for
// Match::code, neither for the rest.
struct Stroke {
    Match match = Match::none;
    KeyName name = KeyName::character;
    std::uint8_t code = 0;
};

constexpr Stroke code(std::uint8_t c) {
    return {Match::code, KeyName::character, c};
}
constexpr Stroke key(KeyName name) {
    return {Match::key, name, 0};
}
constexpr Stroke ctrl(KeyName name) {
    return {Match::ctrl_key, name, 0};
}
constexpr Stroke of(Match match) {
    return {match, KeyName::character, 0};
}

// Strokes that share one outcome. Places left out of the eight stay Match::none and never match.
// The first bell row fills all eight, so a further bell stroke has to go into another row.
struct KeyRow {
    std::array<Stroke, 8> strokes;
    EditCommand command;
    InsertEffect insert;
};

using C = EditCommand;
using enum InsertEffect;

// The editing keys. The first row that holds a matching stroke decides.
// clang-format off
constexpr std::array kKeyTable{
//         strokes                                                          command           insert flag
    KeyRow{{code(13)},                                                      C::enter,         off},
    KeyRow{{code(8)},                                                       C::backspace,     unchanged},
    KeyRow{{key(KeyName::del)},                                             C::del,           unchanged},
    KeyRow{{key(KeyName::insert), code(18)},                                C::toggle_insert, toggled},
    KeyRow{{key(KeyName::left), code(29)},                                  C::left,          off},
    KeyRow{{key(KeyName::right), code(28)},                                 C::right,         off},
    KeyRow{{key(KeyName::home), code(11)},                                  C::home,          off},
    KeyRow{{key(KeyName::end), code(14)},                                   C::end,           off},
    KeyRow{{ctrl(KeyName::left), code(2)},                                  C::previous_word, off},
    KeyRow{{ctrl(KeyName::right), code(6)},                                 C::next_word,     off},
    KeyRow{{ctrl(KeyName::end), code(5)},                                   C::erase_to_end,  off},
    KeyRow{{code(27), code(21)},                                            C::erase_reply,   off},
    KeyRow{{code(9)},                                                       C::tab,           unchanged},
    KeyRow{{code(10)},                                                      C::nothing,       off},
    KeyRow{{code(20)},                                                      C::label_bar,     unchanged},
    KeyRow{{code(3)},                                                       C::break_key,     unchanged},
    KeyRow{{of(Match::function_key)},                                       C::nothing,       unchanged},
    KeyRow{{code(7), code(12), code(30), code(31), key(KeyName::up), key(KeyName::down),
            ctrl(KeyName::home), ctrl(KeyName::page_down)},                 C::bell,          unchanged},
    KeyRow{{key(KeyName::page_up), key(KeyName::page_down), ctrl(KeyName::page_up),
            key(KeyName::back_tab), code(0), of(Match::alt_letter),
            of(Match::modified_function)},                                  C::bell,          unchanged},
    KeyRow{{of(Match::any_character)},                                      C::character,     unchanged},
    KeyRow{{of(Match::any_key)},                                            C::ignored,       unchanged},
};
// clang-format on

bool is_function_key(KeyName name) {
    // Counts on KeyName listing f1 to f12 in one unbroken run.
    return name >= KeyName::f1 && name <= KeyName::f12;
}

// Alt with a character outside this set reaches the last row and is ignored, without a bell.
bool is_alt_letter(std::uint8_t c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' ||
           c == '=';
}

// Modifiers are compared strictly except for named keys, where Shift is let through: Shift with
// Left is still Left, while Ctrl and Alt together with Left fit neither the key nor the ctrl_key
// stroke and end up ignored.
bool matches(const Stroke& stroke, const Key& key) {
    const bool is_character = key.name == KeyName::character;
    const bool ctrl_down = (key.modifiers & modifier::ctrl) != 0;
    const bool alt_down = (key.modifiers & modifier::alt) != 0;
    switch (stroke.match) {
        case Match::none:
            return false;
        case Match::code:
            return is_character && key.modifiers == 0 && key.code == stroke.code;
        case Match::key:
            return key.name == stroke.name && !ctrl_down && !alt_down;
        case Match::ctrl_key:
            return key.name == stroke.name && ctrl_down && !alt_down;
        case Match::alt_letter:
            return is_character && key.modifiers == modifier::alt && is_alt_letter(key.code);
        case Match::function_key:
            return is_function_key(key.name) && key.modifiers == 0;
        case Match::modified_function:
            return is_function_key(key.name) && key.modifiers != 0;
        case Match::any_character:
            // Code 0 has its own stroke in a bell row; refusing it here keeps EditKey::character
            // within 1 to 255.
            return is_character && key.modifiers == 0 && key.code != 0;
        case Match::any_key:
            return true;
    }
    return false;
}

}  // namespace

// Code 13 stops at the first row as enter; code 65 passes the special rows and becomes the
// character 65.
EditKey edit_key_for(const Key& key) {
    for (const KeyRow& row : kKeyTable) {
        for (const Stroke& stroke : row.strokes) {
            if (!matches(stroke, key)) continue;
            EditKey edit{row.command, row.insert, 0};
            if (row.command == EditCommand::character) edit.character = key.code;
            return edit;
        }
    }
    // The last row matches every key, so the loop has returned by now.
    return {};
}

EditKey edit_key_for_byte(std::uint8_t byte) {
    // Only the code is set, so the code rows apply as long as a default Key is a character without
    // modifiers. Byte 13 then gives enter, and byte 0 enters 254 where code 0 would ring the bell.
    Key key;
    key.code = byte == 0 ? 254 : byte;
    return edit_key_for(key);
}

}  // namespace console
