#pragma once

// Whether the emulator (libvterm 0.1.4) joins this code point to the glyph before it instead of
// giving it a cell: combining marks, format characters, the medial and final Hangul jamo. A
// code page 437 cell never shows one.

namespace terminal {

bool joins_previous_glyph(char32_t code_point);

}  // namespace terminal
