#pragma once

#include <cstdint>
#include <span>

// What the screen model hands to the renderer at a blocking point: the cells as they should look
// now, where the cursor stands and how it shows, and counters that let the renderer replay viewport
// scrolls and clears on the terminal instead of repainting.

namespace terminal {

// One character cell: a code page 437 byte and a PC text attribute (bits 0-3 foreground, 4-6
// background, 7 blink).
struct Cell {
    std::uint8_t glyph = ' ';
    std::uint8_t attribute = 0x07;

    friend bool operator==(const Cell&, const Cell&) = default;
};

// Whether a glyph shows nothing but its background: the space, NUL and the no-break space.
constexpr bool is_blank_glyph(std::uint8_t glyph) {
    return glyph == ' ' || glyph == 0 || glyph == 0xFF;
}

enum class CursorShape : std::uint8_t { hidden, underline, half_block };

struct Frame {
    int width = 80;
    int height = 25;
    std::span<const Cell> cells;  // height rows of width cells, row 1 first
    int cursor_row = 1;           // 1-based
    int cursor_col = 1;           // 1-based; width + 1 in the pending wrap, shown on column width
    CursorShape cursor = CursorShape::hidden;
    std::uint8_t attribute = 0x07;  // the current attribute, used for blanks the terminal makes
    std::uint64_t scrolls = 0;      // viewport (rows 1..height-1) scrolls since the start
    std::uint64_t clears = 0;       // whole-screen clears since the start

    const Cell& at(int row, int col) const {
        return cells[static_cast<std::size_t>((row - 1) * width + (col - 1))];
    }
};

}  // namespace terminal
