/*
 * Converts code page 437 text byte by byte, for a person's terminal or for a program, and counts
 * the columns of the result. Printable ASCII passes through unchanged; higher bytes go through the
 * glyph functions of terminal.
 */
#include "review/reader_text.hpp"

#include <cstdint>

#include "terminal/ascii_glyphs.hpp"
#include "terminal/code_page_437.hpp"

namespace review {

namespace {

bool is_control(std::uint8_t byte) {
    return byte < 0x20 || byte == 0x7F;
}

}  // namespace

std::string text_for_reader(std::string_view code_page_437, ReaderGlyphs glyphs) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    // A lower bound only: an escape takes four characters, and a UTF-8 glyph more than one byte.
    out.reserve(code_page_437.size());
    for (const char c : code_page_437) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (is_control(byte)) {
            // Byte 0x1B comes out as the four characters \x1b, one hex digit for each half of the
            // byte.
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        } else if (byte < 0x80) {
            out += c;
        } else if (glyphs == ReaderGlyphs::utf8) {
            out += terminal::utf8_glyph(byte);
        } else {
            out += terminal::ascii_glyph(byte, false).byte;
        }
    }
    return out;
}

std::size_t reader_columns(std::string_view reader_text) {
    std::size_t columns = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so a three-byte character
    // counts once, by its lead byte.
    for (const char c : reader_text)
        if ((static_cast<std::uint8_t>(c) & 0xC0) != 0x80) ++columns;
    return columns;
}

std::string utf8_of_code_page_437(std::string_view code_page_437) {
    std::string out;
    out.reserve(code_page_437.size());
    for (const char c : code_page_437) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (byte < 0x80) {
            out += c;
        } else {
            out += terminal::utf8_glyph(byte);
        }
    }
    return out;
}

}  // namespace review
