#pragma once

#include <optional>
#include <string>
#include <string_view>

// Scanning a reply line into a text answer or a single-precision number, with the refusals
// that ask again. No input or output of its own.

namespace console {

// The answer to a text question, or nullopt when the reply is refused (a refused text reply has
// no failure text). The reply must hold one item: quoted, or unquoted up to a comma.
std::optional<std::string> scan_text_reply(std::string_view reply);

struct NumberReply {
    bool accepted = false;
    float value = 0.0f;             // valid when accepted; always finite
    std::string_view failure_text;  // when refused: "" (just "Redo from start"), "Overflow" or
                                    // "Type mismatch"
};

// The single-precision value of a reply holding one decimal or radix number.
NumberReply scan_number_reply(std::string_view reply);

}  // namespace console
