#pragma once

// What a test sees of the program's screen: the bytes the program sent, shown by a real
// terminal emulator (libvterm) and read back as cells, text and the cursor.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace test_support {

struct CellView {
    std::string text;  // UTF-8 of the cell, " " when empty, "" for the right half of a wide glyph
    int fg = -1;       // palette index as the program sent it (SGR 30-37 -> 0-7, 90-97 -> 8-15),
    int bg = -1;       // -1 for the default colour; bold never brightens it here
    bool bold = false;
    bool blink = false;
};

// Values of cursor_shape(), as DECSCUSR sets them.
enum CursorShape { cursor_block = 1, cursor_underline = 2, cursor_bar = 3 };

void append_utf8(std::string& out, std::uint32_t code_point);

class ScreenReader {
  public:
    struct Options {
        int rows = 25;
        int cols = 80;
        // Notes whether a glyph is ever put in the bottom-right cell (a second emulator
        // follows the writes, so it costs as much again).
        bool track_bottom_right = false;
        // What the emulator answers (cursor position reports and the like), as a terminal
        // sends it back to the program; none: dropped.
        std::function<void(std::string_view)> answers;
    };

    explicit ScreenReader(Options options);
    ~ScreenReader();
    ScreenReader(const ScreenReader&) = delete;
    ScreenReader& operator=(const ScreenReader&) = delete;

    // Bytes the program sent, as UTF-8.
    void write(std::string_view bytes);
    void resize(int rows, int cols);

    // Rows and columns are 1-based. A row holds every column, trailing blanks kept.
    std::string row_text(int row) const;
    std::string screen_text() const;  // rows joined with '\n'
    CellView cell(int row, int col) const;
    int rows() const;
    int cols() const;
    int cursor_row() const;
    int cursor_col() const;
    bool cursor_visible() const;
    bool cursor_blink() const;
    int cursor_shape() const;       // a CursorShape
    bool alternate_screen() const;  // whether the program switched to the alternate screen
    bool wrote_bottom_right() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace test_support
