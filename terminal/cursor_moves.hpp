#pragma once

#include <string>
#include <string_view>

// The cheapest bytes that take the terminal's cursor from where it stands to a cell: an absolute
// move, or carriage return, line feeds, backspaces, relative moves and reprinted cells. A line
// feed only ever goes to column 1: telnet links without binary mode and the boards in front of a
// door pass a bare line feed on as CR LF, and a CR LF and a column move cost what a line feed and
// a column move do.

namespace terminal {

struct CursorMove {
    bool from_known = false;  // false: only an absolute move is safe
    int from_row = 1;
    int from_col = 1;
    int to_row = 1;
    int to_col = 1;
    // The lowest row a line feed reaches without scrolling (the scroll region's bottom).
    int scroll_bottom = 25;
    // What prints the cells from_col..to_col-1 of the target row as the terminal shows them, in
    // the pen it has; empty when they cannot be reprinted that way.
    std::string_view reprint;
};

// Empty when the cursor is already there.
std::string choose_cursor_move(const CursorMove& move);

// Whether the move jumps (an escape sequence) rather than moving the way text does.
inline bool is_cursor_jump(std::string_view move) {
    return !move.empty() && move.front() == '\x1b';
}

}  // namespace terminal
