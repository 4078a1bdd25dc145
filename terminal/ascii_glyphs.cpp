#include "terminal/ascii_glyphs.hpp"

#include <array>
#include <string_view>

namespace terminal {

namespace {

// The closest ASCII character for each byte from 0x80, and for the pictures below 0x20.
// clang-format off
constexpr std::string_view kHighAscii =
    "CueaaaaceeeiiiAA"  // 0x80
    "EaAooouuyOUcLYPf"  // 0x90
    "aiounNao?--//!<>"  // 0xA0
    ".:#|++++++|+++++"  // 0xB0
    "++++-++++++++=++"  // 0xC0
    "+++++++++++#####"  // 0xD0
    "aBGpSsutFOOd8oen"  // 0xE0
    "=+><()/~o..vn2# "; // 0xF0
constexpr std::string_view kLowAscii =
    " oo****#o#o+*** "  // 0x00-0x0F, with 0x0F the sun
    "><|!PS_|^v><L-^v"; // 0x10
// clang-format on
static_assert(kHighAscii.size() == 128 && kLowAscii.size() == 32, "an ASCII table is short");

// The DEC special graphics byte for a glyph, or 0 when the set has none.
char dec_graphics(std::uint8_t glyph) {
    switch (glyph) {
        case 0xB0:
        case 0xB1:
        case 0xB2:
            return 'a';  // the checkerboard shade
        case 0xB3:
        case 0xBA:
            return 'x';
        case 0xC4:
        case 0xCD:
            return 'q';
        case 0xB4:
        case 0xB5:
        case 0xB6:
        case 0xB9:
            return 'u';
        case 0xC3:
        case 0xC6:
        case 0xC7:
        case 0xCC:
            return 't';
        case 0xC1:
        case 0xCA:
        case 0xCF:
        case 0xD0:
            return 'v';
        case 0xC2:
        case 0xCB:
        case 0xD1:
        case 0xD2:
            return 'w';
        case 0xC5:
        case 0xCE:
        case 0xD7:
        case 0xD8:
            return 'n';
        case 0xB7:
        case 0xB8:
        case 0xBB:
        case 0xBF:
            return 'k';
        case 0xBC:
        case 0xBD:
        case 0xBE:
        case 0xD9:
            return 'j';
        case 0xC0:
        case 0xC8:
        case 0xD3:
        case 0xD4:
            return 'm';
        case 0xC9:
        case 0xD5:
        case 0xD6:
        case 0xDA:
            return 'l';
        case 0x04:
            return '`';  // diamond
        case 0x07:
        case 0xF9:
        case 0xFA:
            return '~';  // centred dot
        case 0x9C:
            return '}';  // pound sign
        case 0xE3:
            return '{';  // pi
        case 0xF1:
            return 'g';  // plus-minus
        case 0xF2:
            return 'z';  // greater or equal
        case 0xF3:
            return 'y';  // less or equal
        case 0xF8:
            return 'f';  // degree
        default:
            return 0;
    }
}

}  // namespace

AsciiGlyph ascii_glyph(std::uint8_t glyph, bool line_drawing_available) {
    if (line_drawing_available) {
        if (const char graphic = dec_graphics(glyph); graphic != 0) return {graphic, true};
    }
    if (glyph >= 0x80) return {kHighAscii[glyph - 0x80], false};
    if (glyph < 0x20) return {kLowAscii[glyph], false};
    if (glyph == 0x7F) return {'^', false};  // the house
    return {static_cast<char>(glyph), false};
}

}  // namespace terminal
