#pragma once

#include <string>
#include <string_view>

#include "platform/byte_stream.hpp"
#include "platform/terminal_size.hpp"
#include "terminal/display.hpp"
#include "terminal/frame.hpp"

// What every way of showing the screen model on a terminal shares: the glyph encodings and the
// view interface, with one write per call to the sink it was given.

namespace terminal {

enum class GlyphEncoding {
    utf8,       // code page 437 glyphs as their Unicode characters
    code_page,  // code page 437 bytes as they are
    ascii,      // the closest ASCII, with DEC line drawing where the profile has it
    // the closest ASCII alone: a caller who can take nothing else (a link that carries seven
    // bits), as the dumb view shows it
    plain_ascii,
};

// A way of showing the screen model on a terminal. Every byte goes to the sink given at
// construction, one write per call.
class TerminalView : public Display {
  public:
    // The terminal changed size: everything is drawn again at the next present.
    virtual void resize(platform::TerminalSize size) = 0;
    // Plain text (printable ASCII, CR, LF) written at the frame's cursor, outside the model. The
    // view keeps track of what it did to the terminal, and from then on leaves the viewport as it
    // is: the model no longer holds everything the terminal shows.
    virtual void write_through(const Frame& frame, std::string_view text) = 0;
    // A few printable ASCII characters shown at the frame's cursor (moved left if they do not
    // fit), over the model's cells, until the next present draws the model there again: an
    // answer to the far end that is no part of the screen. The cursor stays where it was.
    virtual void show_aside(const Frame& frame, std::string_view text) = 0;
    // Put the terminal's own state (pen, scroll region, cursor) back before leaving it to others;
    // afterwards nothing is assumed about where its cursor stands.
    virtual void release() = 0;
    // Bytes that put the terminal's modes back however the program left it; safe to write from a
    // signal handler (computed in advance).
    virtual std::string reset_sequence() const = 0;
};

}  // namespace terminal
