/*
 * Feeds a renderer's bytes to one of two terminal emulations and compares the cells that result
 * with the screen model. Bytes enter through feed and size changes through resize, both of which
 * alter the emulation's grid; cell then reduces either emulation to the same pair of Unicode code
 * point and PC attribute, so one comparison serves both. The emulation must already have the size
 * given to the comparison, because that size sets the range of cells read. Rows and columns count
 * from 1 throughout, and a mismatch or a refused sequence ends the run through FUZZ_CHECK.
 */
#pragma once

// A terminal fed a renderer's bytes, and the check that it shows the screen model. The xterm,
// screen and Linux console profiles are read by libvterm; PC-ANSI, which wraps as soon as the last
// column is written, by a small PC-ANSI terminal of this file, which also refuses any sequence
// such a terminal does not know.

#include <vterm.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/screen_state.hpp"
#include "fuzz/fuzz_check.hpp"
#include "platform/byte_stream.hpp"
#include "platform/terminal_size.hpp"
#include "terminal/code_page_437.hpp"
#include "tests/support/byte_sinks.hpp"

namespace fuzz {

using terminal::Cell;

using Captured = test_support::CapturedBytes;
using test_support::NullSink;

// The PC and ANSI orders of the eight colours differ by swapping red and blue; the map is its own
// inverse.
inline constexpr int kPcOfAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Space, 0 and 0xFF (the no-break space of code page 437) look alike, so a model cell holding one
// matches a terminal cell holding another.
inline bool blank(std::uint8_t glyph) {
    return glyph == ' ' || glyph == 0 || glyph == 0xFF;
}

// What a terminal shows in a cell: a glyph (a code point) and a PC attribute.
struct Shown {
    char32_t glyph;
    // Bits 0-2 are the foreground in PC order, bit 3 bright, bits 4-6 the background, bit 7 blink.
    std::uint8_t attribute;
};

class Terminal {
  public:
    virtual ~Terminal() = default;
    virtual void feed(const std::string& bytes) = 0;
    virtual void resize(int rows, int cols) = 0;
    virtual Shown cell(int row, int col) const = 0;
    virtual std::pair<int, int> cursor() const = 0;  // 1-based
};

class Vterm final : public Terminal {
  public:
    Vterm(int rows, int cols) : vt_(vterm_new(rows, cols), vterm_free) {
        vterm_set_utf8(vt_.get(), 1);
        screen_ = vterm_obtain_screen(vt_.get());
        // libvterm wants the screen reset before its first use.
        vterm_screen_reset(screen_, 1);
        // Bold then turns colours 0-7 into 8-15, which is where cell() finds the bright bit.
        vterm_state_set_bold_highbright(vterm_obtain_state(vt_.get()), 1);
    }
    void feed(const std::string& bytes) override {
        vterm_input_write(vt_.get(), bytes.data(), bytes.size());
    }
    void resize(int rows, int cols) override { vterm_set_size(vt_.get(), rows, cols); }
    Shown cell(int row, int col) const override {
        VTermScreenCell c{};
        vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &c);
        // A colour not held as a palette index becomes 255, which fails the range test below and
        // leaves the attribute at 0xFF.
        auto index = [](const VTermColor& colour) {
            return VTERM_COLOR_IS_INDEXED(&colour) ? colour.indexed.idx : 255;
        };
        const int fg = index(c.fg);
        const int bg = index(c.bg);
        // Colours beyond the PC's sixteen show as an attribute no model cell has.
        std::uint8_t attribute = 0xFF;
        if (fg < 16 && bg < 8) {
            // Bright red on blue is fg 9, bg 4: 4 | 8 | 1 << 4 gives 0x1C.
            attribute = static_cast<std::uint8_t>(kPcOfAnsi[fg & 7] | (fg >= 8 ? 8 : 0) |
                                                  kPcOfAnsi[bg] << 4 | (c.attrs.blink ? 0x80 : 0));
        }
        // An empty cell and a no-break space both become a space, the one form the comparison
        // accepts for a blank.
        const char32_t glyph = c.chars[0] == 0 || c.chars[0] == 0xA0 ? U' ' : c.chars[0];
        return {glyph, attribute};
    }
    std::pair<int, int> cursor() const override {
        VTermPos pos{};
        vterm_state_get_cursorpos(vterm_obtain_state(vt_.get()), &pos);
        return {pos.row + 1, pos.col + 1};
    }

  private:
    std::unique_ptr<VTerm, void (*)(VTerm*)> vt_;
    // Belongs to vt_ and is freed with it.
    VTermScreen* screen_ = nullptr;
};

// A PC-ANSI terminal: code page 437 bytes, eight colours with bold for bright, and a cursor that
// goes to the next line as soon as the last column is written.
class PcAnsi final : public Terminal {
  public:
    // rows_ and cols_ are still 0 here, so resize copies nothing and only allocates the grid.
    PcAnsi(int rows, int cols) { resize(rows, cols); }
    // Keeps the pointer, not the text: the string must outlive every later feed.
    void set_context(const std::string* context) { context_ = context; }

    // No parsing state survives the call, so an escape sequence must lie whole within one `bytes`;
    // one cut short is refused.
    void feed(const std::string& bytes) override {
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            const auto b = static_cast<std::uint8_t>(bytes[i]);
            if (b == 0x1B) {
                // Lands on the sequence's last byte; the loop's increment then steps past it.
                i = sequence(bytes, i);
            } else if (b == '\r') {
                col_ = 1;
            } else if (b == '\n') {
                line_feed();
            } else if (b == '\b') {
                col_ = std::max(col_ - 1, 1);
            } else if (b != 0x07) {
                at(row_, col_) = {b, attribute_};
                // With 80 columns, a byte written in column 80 leaves the cursor in column 1 of
                // the next row, scrolling if that was the last row.
                if (++col_ > cols_) {
                    col_ = 1;
                    line_feed();
                }
            }
        }
    }
    void resize(int rows, int cols) override {
        // The old cells are copied before rows_ and cols_ change, since at() still has to index by
        // the old width. Going from 80 to 100 columns moves row 2, column 1 from index 80 to 100.
        std::vector<Cell> cells(static_cast<std::size_t>(rows * cols));
        for (int r = 1; r <= std::min(rows, rows_); ++r) {
            for (int c = 1; c <= std::min(cols, cols_); ++c)
                cells[static_cast<std::size_t>((r - 1) * cols + (c - 1))] = at(r, c);
        }
        cells_ = std::move(cells);
        rows_ = rows;
        cols_ = cols;
        row_ = std::min(row_, rows_);
        col_ = std::min(col_, cols_);
    }
    Shown cell(int row, int col) const override {
        const Cell c = cells_[index(row, col)];
        return {blank(c.glyph) ? U' ' : terminal::glyph_code_point(c.glyph), c.attribute};
    }
    std::pair<int, int> cursor() const override { return {row_, col_}; }

  private:
    // Unchecked: row and col must lie within the current size. At 80 columns, row 2, column 3 is
    // index 82.
    std::size_t index(int row, int col) const {
        return static_cast<std::size_t>((row - 1) * cols_ + (col - 1));
    }
    Cell& at(int row, int col) { return cells_[index(row, col)]; }
    // Erased cells keep the current background but neither foreground nor blink: 0x9F leaves 0x10.
    Cell blank_cell() const { return {' ', static_cast<std::uint8_t>(attribute_ & 0x70)}; }

    // Leaves the column alone. On the last row the grid moves up one row instead, and the cursor
    // stays on that row.
    void line_feed() {
        if (row_ < rows_) {
            ++row_;
            return;
        }
        std::copy(cells_.begin() + cols_, cells_.end(), cells_.begin());
        std::fill(cells_.end() - cols_, cells_.end(), blank_cell());
    }

    // The escape sequence at `start`; returns the index of its last byte.
    std::size_t sequence(const std::string& bytes, std::size_t start) {
        std::size_t i = start + 1;
        FUZZ_CHECK(i < bytes.size() && bytes[i] == '[', unknown(bytes, start));
        ++i;
        const bool private_mode = i < bytes.size() && bytes[i] == '?';
        if (private_mode) ++i;
        // Starts with one 0, so a bare ESC[m acts as ESC[0m, a reset.
        std::vector<int> params{0};
        bool given = false;
        for (; i < bytes.size() && ((bytes[i] >= '0' && bytes[i] <= '9') || bytes[i] == ';'); ++i) {
            if (bytes[i] == ';') {
                params.push_back(0);
            } else {
                // The cap keeps a long run of digits from overflowing int.
                params.back() = std::min(params.back() * 10 + (bytes[i] - '0'), 9999);
                given = true;
            }
        }
        FUZZ_CHECK(i < bytes.size(), unknown(bytes, start));
        const char final_byte = bytes[i];
        // A parameter left out or 0 takes the fallback: ESC[;5H goes to row 1, column 5.
        auto param = [&](std::size_t n, int fallback) {
            return n < params.size() && params[n] != 0 ? params[n] : fallback;
        };
        // Only showing and hiding the cursor (?25h, ?25l) is accepted, and neither changes the
        // state kept here.
        if (private_mode) {
            FUZZ_CHECK(
                params.size() == 1 && params[0] == 25 && (final_byte == 'h' || final_byte == 'l'),
                unknown(bytes, start));
            return i;
        }
        switch (final_byte) {
            case 'H':
                row_ = std::clamp(param(0, 1), 1, rows_);
                col_ = std::clamp(param(1, 1), 1, cols_);
                break;
            case 'A':
                row_ = std::max(row_ - param(0, 1), 1);
                break;
            case 'B':
                row_ = std::min(row_ + param(0, 1), rows_);
                break;
            case 'C':
                col_ = std::min(col_ + param(0, 1), cols_);
                break;
            case 'D':
                col_ = std::max(col_ - param(0, 1), 1);
                break;
            case 'K':
                FUZZ_CHECK(!given || params[0] == 0, unknown(bytes, start));
                // Erases from the cursor's own cell to the end of the row; the cursor does not
                // move.
                for (int c = col_; c <= cols_; ++c)
                    at(row_, c) = blank_cell();
                break;
            case 'J':
                FUZZ_CHECK(params.size() == 1 && params[0] == 2, unknown(bytes, start));
                std::fill(cells_.begin(), cells_.end(), blank_cell());
                // Clearing also homes the cursor, as ANSI.SYS does; xterm would leave it in place.
                row_ = 1;
                col_ = 1;
                break;
            case 'm':
                // Order matters: 0;1;31 takes the attribute to 0x07, 0x0F, then 0x0C, while a 0 at
                // the end would undo the rest.
                for (const int p : params)
                    sgr(p, bytes, start);
                break;
            default:
                FUZZ_CHECK(false, unknown(bytes, start));
        }
        return i;
    }

    // Only 0 clears bold or blink; codes that switch off one of them alone are refused.
    void sgr(int p, const std::string& bytes, std::size_t start) {
        if (p == 0) {
            attribute_ = 0x07;
        } else if (p == 1) {
            attribute_ |= 0x08;
        } else if (p == 5) {
            attribute_ |= 0x80;
        } else if (p >= 30 && p <= 37) {
            // The mask keeps blink, background and bright; the one for backgrounds below keeps
            // blink and the whole foreground.
            attribute_ = static_cast<std::uint8_t>((attribute_ & 0xF8) | kPcOfAnsi[p - 30]);
        } else if (p >= 40 && p <= 47) {
            attribute_ = static_cast<std::uint8_t>((attribute_ & 0x8F) | kPcOfAnsi[p - 40] << 4);
        } else {
            FUZZ_CHECK(false, unknown(bytes, start) + " (SGR " + std::to_string(p) + ")");
        }
    }

    std::string unknown(const std::string& bytes, std::size_t start) const {
        return (context_ != nullptr ? *context_ : std::string()) +
               "\na sequence a PC-ANSI terminal does not know: \"" +
               printable(std::string_view(bytes).substr(start, 16)) + "\"";
    }

    int rows_ = 0;
    int cols_ = 0;
    std::vector<Cell> cells_;
    int row_ = 1;
    int col_ = 1;
    std::uint8_t attribute_ = 0x07;
    const std::string* context_ = nullptr;
};

// The model rows a terminal of this size shows: a terminal too small for the viewport keeps its
// last row for a notice of the size needed.
inline int rows_shown(platform::TerminalSize size, const console::ScreenState& screen) {
    // One row less than the model's height still counts as large enough. For a model of 80 by 25,
    // a terminal of 80 by 24 shows 24 rows, but 79 by 24 shows 23.
    const bool too_small = size.cols < screen.width() || size.rows < screen.height() - 1;
    return std::min(too_small ? size.rows - 1 : size.rows, screen.height());
}

inline void check_shown(const Terminal& shown, const console::ScreenState& screen,
                        platform::TerminalSize size, bool pc_ansi, const std::string& context) {
    const int rows = rows_shown(size, screen);
    const int cols = std::min(size.cols, screen.width());
    for (int row = 1; row <= rows; ++row) {
        for (int col = 1; col <= cols; ++col) {
            // The bottom-right cell of a PC-ANSI terminal cannot be written without a scroll.
            if (pc_ansi && row == size.rows && col == size.cols) continue;
            const Cell& want = screen.cell(row, col);
            const Shown got = shown.cell(row, col);
            // FUZZ_CHECK evaluates its detail only on failure, so cells that match build no text.
            const auto where = [&] {
                return " at " + std::to_string(row) + "," + std::to_string(col);
            };
            // Compared before the blank test because a background shows even where there is no
            // glyph; a blank's foreground and blink are not compared.
            FUZZ_CHECK((got.attribute & 0x70) == (want.attribute & 0x70),
                       context + where() + " background");
            if (blank(want.glyph)) {
                FUZZ_CHECK(got.glyph == U' ', context + where() + " not blank");
                continue;
            }
            // On PC-ANSI the expected glyph is the substitute that pc_ansi_safe_glyph gives, not
            // always the model's own.
            const std::uint8_t glyph =
                pc_ansi ? terminal::pc_ansi_safe_glyph(want.glyph) : want.glyph;
            FUZZ_CHECK(got.glyph == terminal::glyph_code_point(glyph),
                       context + where() + " glyph");
            FUZZ_CHECK(got.attribute == want.attribute, context + where() + " colours");
        }
    }
}

}  // namespace fuzz
