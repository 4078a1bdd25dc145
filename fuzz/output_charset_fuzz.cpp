// A command's output through the character-set decision: the result is UTF-8, the same however
// the bytes are split into reads, and, once decided, the bytes of the chosen set as they came.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.hpp"
#include "terminal/code_page_437.hpp"
#include "terminal/output_charset.hpp"

namespace {

bool valid_utf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t length = 1;
        std::uint32_t point = c;
        if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            point = c & 0x07;
        } else if (c >= 0xE0) {
            length = 3;
            point = c & 0x0F;
        } else if (c >= 0xC2) {
            length = 2;
            point = c & 0x1F;
        } else if (c >= 0x80) {
            return false;
        }
        if (c >= 0xF5 || i + length > s.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto t = static_cast<unsigned char>(s[i + k]);
            if ((t & 0xC0) != 0x80) return false;
            point = (point << 6) | (t & 0x3F);
        }
        const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (point < least[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    const unsigned cut_seed = input.byte();
    const std::string_view bytes = input.rest();
    const std::string context = "output \"" + fuzz::printable(bytes) + "\"";

    terminal::OutputCharset whole;
    std::string at_once = whole.to_utf8(bytes);
    at_once += whole.settle();  // after the bytes: the operands of + have no order

    // The same bytes in pieces of 1 to 8 bytes.
    terminal::OutputCharset pieces;
    std::string in_pieces;
    unsigned seed = cut_seed;
    for (std::size_t at = 0; at < bytes.size();) {
        seed = seed * 1103515245U + 12345U;
        const std::size_t length = 1 + (seed >> 16) % 8;
        in_pieces += pieces.to_utf8(bytes.substr(at, length));
        at += length;
    }
    in_pieces += pieces.settle();

    FUZZ_CHECK(at_once == in_pieces, context + " split by seed " + std::to_string(cut_seed));
    FUZZ_CHECK(whole.choice() == pieces.choice(), context);

    const bool any_high = std::any_of(bytes.begin(), bytes.end(),
                                      [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    FUZZ_CHECK(any_high == (whole.choice() != terminal::OutputCharset::Choice::undecided), context);
    if (whole.choice() == terminal::OutputCharset::Choice::code_page) {
        std::string expected;
        for (unsigned char c : bytes) {
            if (c < 0x80) {
                expected += static_cast<char>(c);
            } else {
                expected += terminal::utf8_glyph(c);
            }
        }
        FUZZ_CHECK(at_once == expected, context);
        FUZZ_CHECK(valid_utf8(at_once), context);
        // Well-formed UTF-8 is taken for what it is, unless it is cut short at the end.
        FUZZ_CHECK(!valid_utf8(bytes), context);
    } else {
        // UTF-8 (or plain ASCII) goes on as it came; the emulator copes with what is malformed.
        FUZZ_CHECK(at_once == bytes, context);
    }
    return 0;
}
