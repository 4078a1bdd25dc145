#pragma once

#include <cstdint>

// How a code page 437 glyph shows on a terminal that reads neither UTF-8 nor the PC's bytes (a
// locale of another character set): box drawing, shades and a few symbols from the DEC special
// graphics set where the terminal has it, everything else as the closest ASCII character.

namespace terminal {

struct AsciiGlyph {
    char byte = ' ';
    bool line_drawing = false;  // a byte of the DEC special graphics set (ESC ( 0)
};

AsciiGlyph ascii_glyph(std::uint8_t glyph, bool line_drawing_available);

}  // namespace terminal
