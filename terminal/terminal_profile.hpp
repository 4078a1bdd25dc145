#pragma once

#include <chrono>
#include <string_view>

// What the renderer and the key reader need to know about a kind of terminal. Every quirk of a
// terminal family lives here, so the renderer asks the profile instead of testing names.

namespace terminal {

enum class BrightColours {
    aixterm,  // SGR 90-97 for the bright foregrounds
    bold,     // SGR 1 with 30-37: eight colours, bold for bright
};

enum class CursorShapes {
    none,       // the shape cannot be changed
    decscusr,   // CSI Ps SP q
    linux_vga,  // CSI ? Ps c, which has the PC's lower-half block
};

struct TerminalProfile {
    std::string_view name;
    // No cursor addressing at all: output is appended like a teletype.
    bool teletype = false;
    BrightColours bright = BrightColours::aixterm;
    CursorShapes cursor_shapes = CursorShapes::decscusr;
    // SGR 22 and 25 switch bold and blink off; without them the pen is rebuilt from SGR 0.
    bool partial_sgr_resets = true;
    // DECSTBM can confine scrolling to the viewport.
    bool scroll_region = true;
    // Writing the last column moves to the next line at once (PC-ANSI): the bottom-right cell
    // can never be written without scrolling the whole screen.
    bool wraps_at_last_column = false;
    // Erasing (ED, EL) and scrolling fill with the pen's background; without it they fill with the
    // terminal's own, which is not the model's black.
    bool background_colour_erase = true;
    // The DEC special graphics set (ESC ( 0) draws lines where glyphs go out as ASCII.
    bool line_drawing = true;
    // Glyphs are sent as code page 437 bytes, whatever the locale says.
    bool raw_code_page = false;
    // How long a lone Esc waits for the rest of a sequence.
    std::chrono::milliseconds escape_timeout{50};
};

// The profile for a TERM value; an empty or unset TERM counts as a PC-ANSI caller. Inside tmux
// a TERM of screen still means a terminal that takes cursor shapes.
const TerminalProfile& profile_for_term(std::string_view term, bool inside_tmux = false);

// The profile for the name a telnet caller gives its terminal: the same table, in any case.
const TerminalProfile& profile_for_terminal_type(std::string_view name);
// Whether the table holds the name, rather than taking it for the xterm family by default.
bool known_terminal_type(std::string_view name);

}  // namespace terminal
