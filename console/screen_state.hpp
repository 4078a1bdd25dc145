#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/byte_stream.hpp"
#include "terminal/display.hpp"
#include "terminal/frame.hpp"

// The screen model: the cells, colours, output position and viewport rules that are the truth
// about what the console shows. Sending it to a terminal is terminal/'s renderer's part.

namespace console {

using terminal::Cell;
using terminal::CursorShape;

struct Position {
    int row = 1;
    int col = 1;
    friend bool operator==(const Position&, const Position&) = default;
};

struct Geometry {
    int width = 80;
    int height = 25;
};

// The text screen's size for a console of this many columns and rows.
Geometry geometry_for_console(int columns, int rows);

enum class OutputMode {
    screen,  // standard output is the console
    stream,  // standard output is redirected: writes go to it as bytes
};

struct ScreenSetup {
    Geometry geometry;
    Position start;                                     // the console cursor at start
    CursorShape start_cursor = CursorShape::underline;  // its shape, given back at the end
    OutputMode mode = OutputMode::screen;
};

// The text screen: cells, colours, the output position and the viewport rules. It is the truth
// about what the console shows; the display (when there is one) is brought up to date from it by
// present(). In stream mode writes go to standard output, while the console's own screen is still
// kept here for the reply echo.
class ScreenState {
  public:
    // console_screen may be null: nothing is shown when neither standard stream is the console.
    ScreenState(const ScreenSetup& setup, terminal::Display* console_screen,
                platform::ByteSink& standard_output);

    int width() const { return width_; }
    int height() const { return height_; }

    void clear_screen();
    void set_colour(int foreground);
    void print_text_line(std::string_view text);
    void write_text(std::string_view text);
    void write_char(std::uint8_t byte);
    void new_line();
    void screen_new_line();
    void step_left();
    void set_cursor(CursorShape appearance);
    void redraw_bottom_line();
    void skip_line();
    void sync_position_from_console(Position console_cursor);
    void restore_console();

    // A command's output, placed cell by cell by a terminal emulator: nothing wraps, nothing
    // scrolls by itself, and the output position follows the command's cursor. Rectangles run
    // from `first` (top left) to `last` (bottom right), both included.
    void put_cell(Position at, Cell cell);
    void fill_cells(Position first, Position last, Cell cell);
    // The rectangle of `rows` by `cols` cells at `from` copied to `to`; the two may overlap.
    void copy_cells(Position to, Position from, int rows, int cols);
    // Every row, the bottom line with them, moves up one; the last row is blanked with this
    // attribute.
    void scroll_whole_screen(std::uint8_t blank_attribute);
    void place_cursor(Position at);

    // The screen half of write_char, which the reply echo uses in both output modes.
    void screen_write_char(std::uint8_t byte);
    // The console bell: byte 7 to standard output.
    void bell();

    bool label_bar() const { return label_bar_; }
    void set_label_bar(bool on);

    OutputMode mode() const { return mode_; }
    bool in_pending_wrap() const { return col_ == width_ + 1; }
    Position position() const { return {row_, col_}; }
    int stream_column() const { return stream_col_; }
    const Cell& cell(int row, int col) const { return cells_[index(row, col)]; }
    std::uint8_t attribute() const { return attribute_; }
    int foreground() const { return foreground_; }
    CursorShape cursor() const { return cursor_; }

    // Show the model on the console's screen now; the program is about to block.
    void present();
    terminal::Frame frame() const;

  private:
    std::size_t index(int row, int col) const {
        return static_cast<std::size_t>((row - 1) * width_ + (col - 1));
    }
    int viewport_bottom() const { return height_ - 1; }
    void activate();
    void new_line_action();
    void scroll_viewport();
    void scroll_viewport(std::uint8_t blank_attribute);
    void put_printable(std::uint8_t byte);
    void blank_row(int row);
    void blank_row(int row, std::uint8_t attribute);
    void stream_write_char(std::uint8_t byte);

    int width_;
    int height_;
    OutputMode mode_;
    terminal::Display* console_screen_;
    platform::ByteSink& standard_output_;

    std::vector<Cell> cells_;
    int row_;
    int col_;
    int stream_col_ = 1;
    int foreground_ = 7;
    int background_ = 0;
    std::uint8_t attribute_ = 0x07;
    CursorShape cursor_ = CursorShape::hidden;
    CursorShape start_cursor_;
    bool label_bar_ = false;
    bool activated_ = false;
    bool scroll_at_activation_ = false;
    std::uint64_t scrolls_ = 0;
    std::uint64_t clears_ = 0;
};

}  // namespace console
