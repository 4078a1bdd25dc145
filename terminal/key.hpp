#pragma once

#include <cstdint>

// A key as the program sees it: a named key or a code page 437 character, with its modifiers.
// What bytes make it is the decoder's business, what it does the line editor's.

namespace terminal {

enum class KeyName : std::uint8_t {
    character,  // Key::code holds the code page 437 byte
    up,
    down,
    left,
    right,
    home,
    end,
    insert,
    del,
    page_up,
    page_down,
    back_tab,
    f1,
    f2,
    f3,
    f4,
    f5,
    f6,
    f7,
    f8,
    f9,
    f10,
    f11,
    f12,
};

namespace modifier {
constexpr std::uint8_t shift = 1;
constexpr std::uint8_t alt = 2;
constexpr std::uint8_t ctrl = 4;
}  // namespace modifier

struct Key {
    KeyName name = KeyName::character;
    std::uint8_t code = 0;  // the byte of a character, 0 to 255
    std::uint8_t modifiers = 0;

    friend bool operator==(const Key&, const Key&) = default;
};

}  // namespace terminal
