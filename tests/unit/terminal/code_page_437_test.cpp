#include "terminal/code_page_437.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

namespace terminal {
namespace {

struct Glyph {
    std::uint8_t byte;
    char32_t code_point;
    std::string_view utf8;
};

TEST(CodePage437, ShowsTheGlyphsOfWellKnownPositions) {
    const Glyph glyphs[] = {
        {0x00, U' ', " "},            // shown as a blank
        {0x01, U'\u263A', "\u263A"},  // smiley
        {0x03, U'\u2665', "\u2665"},  // heart
        {0x0D, U'\u266A', "\u266A"},  // note
        {0x1B, U'\u2190', "\u2190"},  // left arrow
        {0x1F, U'\u25BC', "\u25BC"},  // down triangle
        {0x20, U' ', " "},            // ASCII as it is
        {0x41, U'A', "A"},            // ASCII
        {0x7E, U'~', "~"},            // ASCII
        {0x7F, U'\u2302', "\u2302"},  // house
        {0x80, U'\u00C7', "\u00C7"},  // C cedilla
        {0x82, U'\u00E9', "\u00E9"},  // e acute
        {0x9E, U'\u20A7', "\u20A7"},  // peseta
        {0xB0, U'\u2591', "\u2591"},  // light shade
        {0xB1, U'\u2592', "\u2592"},  // medium shade
        {0xB2, U'\u2593', "\u2593"},  // dark shade
        {0xB3, U'\u2502', "\u2502"},  // single vertical
        {0xBB, U'\u2557', "\u2557"},  // double top right
        {0xC4, U'\u2500', "\u2500"},  // single horizontal
        {0xC9, U'\u2554', "\u2554"},  // double top left
        {0xCD, U'\u2550', "\u2550"},  // double horizontal
        {0xDB, U'\u2588', "\u2588"},  // full block
        {0xDC, U'\u2584', "\u2584"},  // lower half block
        {0xDF, U'\u2580', "\u2580"},  // upper half block
        {0xE1, U'\u00DF', "\u00DF"},  // sharp s
        {0xE6, U'\u00B5', "\u00B5"},  // micro
        {0xF8, U'\u00B0', "\u00B0"},  // degree
        {0xFE, U'\u25A0', "\u25A0"},  // black square
        {0xFF, U'\u00A0', "\u00A0"},  // no-break space
    };
    for (const Glyph& g : glyphs) {
        SCOPED_TRACE(testing::Message() << "byte " << int{g.byte});
        EXPECT_EQ(glyph_code_point(g.byte), g.code_point);
        EXPECT_EQ(utf8_glyph(g.byte), g.utf8);
    }
}

TEST(CodePage437, EveryByteComesBackFromItsGlyph) {
    for (int byte = 1; byte <= 0xFF; ++byte) {
        SCOPED_TRACE(testing::Message() << "byte " << byte);
        const auto b = static_cast<std::uint8_t>(byte);
        EXPECT_EQ(code_page_437_byte(glyph_code_point(b)), b);
        // ASCII is one byte of UTF-8, every picture and letter above it two or three.
        const bool ascii = byte >= 0x20 && byte <= 0x7E;
        EXPECT_EQ(utf8_glyph(b).size() == 1, ascii);
    }
}

TEST(CodePage437, TakesLookalikesAndRefusesWhatItCannotShow) {
    EXPECT_EQ(code_page_437_byte(U'\0'), 0x00);
    EXPECT_EQ(code_page_437_byte(U'\x1b'), 0x1B);
    EXPECT_EQ(code_page_437_byte(U'\u03B2'), 0xE1);  // Greek beta
    EXPECT_EQ(code_page_437_byte(U'\u03BC'), 0xE6);  // Greek mu
    EXPECT_EQ(code_page_437_byte(U'\u2126'), 0xEA);  // ohm sign
    EXPECT_EQ(code_page_437_byte(U'\u0080'), std::nullopt);
    EXPECT_EQ(code_page_437_byte(U'\u00C0'), std::nullopt);  // A grave
    EXPECT_EQ(code_page_437_byte(U'\u20AC'), std::nullopt);  // euro
    EXPECT_EQ(code_page_437_byte(U'\u2400'), std::nullopt);  // control picture
    EXPECT_EQ(code_page_437_byte(U'\U0001F600'), std::nullopt);
    EXPECT_EQ(code_page_437_byte(0x110000), std::nullopt);
}

}  // namespace
}  // namespace terminal
