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
        FUZZ_CHECK(fuzz::valid_utf8(at_once), context);
        // Well-formed UTF-8 is taken for what it is, unless it is cut short at the end.
        FUZZ_CHECK(!fuzz::valid_utf8(bytes), context);
    } else {
        // UTF-8 (or plain ASCII) goes on as it came; the emulator copes with what is malformed.
        FUZZ_CHECK(at_once == bytes, context);
    }
    return 0;
}
