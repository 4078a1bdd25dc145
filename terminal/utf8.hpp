#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// The one check of well-formed UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.

namespace terminal::utf8 {

enum class Form : std::uint8_t { complete, incomplete, invalid };

struct Character {
    Form form;
    // complete: the character's bytes; incomplete: the bytes so far, all a valid beginning;
    // invalid: the bytes to drop before decoding goes on (at least 1).
    std::size_t length;
    char32_t code_point = 0;  // complete only
};

// The character at the start of bytes, which must not be empty. An ASCII byte is a character of
// its own.
Character decode_one(std::string_view bytes);

// Whether all of bytes is well-formed, or well-formed up to a character cut short at the end.
Form form_of(std::string_view bytes);

}  // namespace terminal::utf8
