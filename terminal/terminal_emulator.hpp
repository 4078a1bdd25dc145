#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "terminal/output_charset.hpp"
#include "terminal/vterm_input_guard.hpp"

// A command's output read as a terminal would read it: escape sequences, cursor moves, scrolling
// and colours, told as events on a grid of character cells. The screen the events change belongs
// to whoever listens.

struct VTerm;
struct VTermState;

namespace terminal {

// Cells from row top, column left to row bottom, column right; all counted from 1, inclusive.
struct CellRect {
    int top = 1;
    int left = 1;
    int bottom = 1;
    int right = 1;
    friend bool operator==(const CellRect&, const CellRect&) = default;
};

enum class PenAttribute : std::uint8_t { bold, blink, reverse, foreground, background };

class EmulatorEvents {
  public:
    virtual ~EmulatorEvents() = default;
    // A code page 437 byte written into the cell in the pen's colours.
    virtual void put_glyph(int row, int col, std::uint8_t glyph) = 0;
    virtual void move_cursor(int row, int col) = 0;
    virtual void show_cursor(bool visible) = 0;
    // The rows of the rectangle move up by count (down when negative); the rows they leave are
    // blanked in the pen's colours.
    virtual void scroll_rows(const CellRect& rect, int count) = 0;
    virtual void move_cells(const CellRect& to, const CellRect& from) = 0;
    // Blanks in the pen's colours.
    virtual void erase(const CellRect& rect) = 0;
    // bold, blink, reverse: 0 or 1. foreground, background: an ANSI colour number 0-15 (8-15 the
    // bright ones), or -1 for the default colour, which a reset also sets.
    virtual void set_pen(PenAttribute attribute, int value) = 0;
    virtual void bell() = 0;
};

// The terminal emulator (libvterm's state layer) on a grid of the given size. Three sequences are
// read as a PC console's ANSI driver reads them, since that is what ANSI art is drawn for:
// CSI s and CSI u save and restore the cursor, and CSI 2 J homes it after clearing.
class TerminalEmulator {
  public:
    TerminalEmulator(int rows, int cols, EmulatorEvents& events);
    ~TerminalEmulator();
    TerminalEmulator(const TerminalEmulator&) = delete;
    TerminalEmulator& operator=(const TerminalEmulator&) = delete;

    // Where the output starts, without any event. A column one past the last is the pending
    // wrap: the next glyph goes to the start of the next row.
    void start_at(int row, int col);
    // The command's output; what comes back is the terminal's answers to its queries (cursor
    // position, device attributes), for the command to read as input.
    std::string feed(std::string_view bytes);
    // The output has paused or ended: bytes held back for the charset decision go through.
    std::string settle();
    // Where the cursor stands, counted from 1.
    int cursor_row() const;
    int cursor_col() const;
    OutputCharset::Choice charset() const { return charset_.choice(); }

  private:
    struct Callbacks;
    void write(std::string_view utf8);
    void write_as_pc_console(std::string_view utf8);
    std::string take_replies();

    struct VTermDeleter {
        void operator()(VTerm* vt) const;
    };
    std::unique_ptr<VTerm, VTermDeleter> vt_;
    VtermInputGuard guard_;  // every byte reaches libvterm through it
    std::string guarded_;
    VTermState* state_ = nullptr;
    EmulatorEvents& events_;
    OutputCharset charset_;
    std::string held_;  // the start of a sequence read the PC's way, cut off by the read
    int saved_row_ = 1;
    int saved_col_ = 1;
    int rows_;
    int cols_;
    bool muted_ = true;
    std::string replies_;
};

}  // namespace terminal
