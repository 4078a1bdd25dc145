#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "terminal/sgr.hpp"
#include "terminal/terminal_profile.hpp"
#include "terminal/terminal_view.hpp"

// Brings a cursor-addressable terminal up to date with the screen model by writing only what
// differs from a shadow of what it sent. The escape sequences come from the profile, sgr and
// cursor_moves; terminals that cannot move the cursor get teletype_renderer.

namespace terminal {

struct RendererOptions {
    const TerminalProfile* profile = nullptr;
    GlyphEncoding encoding = GlyphEncoding::utf8;
    bool colour = true;  // false under NO_COLOR
};

// Shows the model on a cursor-addressable terminal by writing only what differs from what it
// sent last: it keeps a shadow of the terminal's cells, pen and cursor, replays viewport scrolls
// as terminal scrolls, and picks the cheapest cursor moves.
class ScreenRenderer final : public TerminalView {
  public:
    ScreenRenderer(RendererOptions options, platform::TerminalSize size,
                   platform::ByteSink& terminal);

    void present(const Frame& frame) override;
    void bell() override { bell_pending_ = true; }
    void resize(platform::TerminalSize size) override;
    void write_through(const Frame& frame, std::string_view text) override;
    void show_aside(const Frame& frame, std::string_view text) override;
    void release() override;
    std::string reset_sequence() const override;

  private:
    // A cell as the terminal shows it. `plain` marks a blank that a terminal without
    // background-colour erase filled in its own colours, which match no model cell.
    struct Shown {
        Cell cell;
        bool plain = false;
    };

    std::size_t shadow_index(int row, int col) const {
        return static_cast<std::size_t>((row - 1) * model_cols_ + (col - 1));
    }
    Shown shadow(int row, int col) const {
        const std::size_t i = shadow_index(row, col);
        return Shown{shadow_cells_[i], shadow_plain_[i] != 0};
    }
    void set_shadow(int row, int col, Shown shown) {
        const std::size_t i = shadow_index(row, col);
        shadow_cells_[i] = shown.cell;
        shadow_plain_[i] = shown.plain ? 1 : 0;
    }
    void fill_shadow(std::size_t from, std::size_t to, Shown shown);
    bool looks_same(const Shown& shown, const Cell& wanted) const;
    // The row's first `cols` cells are the model's exactly, none of them plain: nothing to draw.
    // Most rows of most frames are, and this is one comparison of memory.
    bool row_as_shown(const Frame& frame, int row, int cols) const;
    // What an erase or a scroll leaves in a cell, with the pen as it is.
    Shown erased() const;
    int scroll_bottom() const { return region_bottom_ > 0 ? region_bottom_ : size_.rows; }
    // The terminal is smaller than the viewport: its last row tells the user instead.
    bool too_small() const { return size_.cols < model_cols_ || size_.rows < model_rows_ - 1; }
    int shown_rows() const;
    int shown_cols() const { return std::min(model_cols_, size_.cols); }

    void ensure_model_size(const Frame& frame);
    void erase_screen();
    void repaint(const Frame& frame);
    // Everything again once text has been written past the model: what the shadow kept of it.
    void repaint_held(const Frame& frame);
    void replay_scrolls(const Frame& frame);
    void shift_shadow_up(int first_row, int last_row, int count);
    void draw_row(const Frame& frame, int row);
    void draw_size_notice();
    void erase_size_notice();
    void put_cell(int row, int col, const Cell& cell);
    void erase_to_end_of_row(int row, int col, std::uint8_t attribute);
    void move_to(int row, int col);
    // The cells from..to-1 of the row as the terminal already shows them, when reprinting them
    // in the current pen is a way to move the cursor right; empty otherwise.
    std::string reprint_from_shadow(int row, int from, int to) const;
    void set_pen(std::uint8_t attribute);
    void set_pen_for(const Cell& cell);
    void append_glyph(std::uint8_t glyph);
    void select_line_drawing(bool on);
    void show_cursor(const Frame& frame);
    void flush();

    RendererOptions options_;
    const TerminalProfile& profile_;
    PenStyle pen_style_;
    platform::TerminalSize size_;
    platform::ByteSink& terminal_;
    std::string out_;

    int model_rows_ = 0;
    int model_cols_ = 0;
    // The shadow by cell, kept as two arrays so that a row compares with the model's at once.
    std::vector<Cell> shadow_cells_;
    std::vector<std::uint8_t> shadow_plain_;
    bool needs_repaint_ = true;
    bool frozen_ = false;
    int held_row_ = 1;  // where the text written past the model left the cursor
    int held_col_ = 1;
    std::uint64_t scrolls_seen_ = 0;
    std::uint64_t clears_seen_ = 0;

    std::optional<std::uint8_t> pen_;  // nullopt: not known
    bool cursor_known_ = false;
    int cursor_row_ = 1;
    int cursor_col_ = 1;
    bool moved_ = false;  // a cursor move was written during this present
    bool cursor_visible_ = true;
    bool shape_changed_ = false;
    CursorShape shape_ = CursorShape::underline;
    int region_bottom_ = 0;      // 0: no scroll region set
    bool line_drawing_ = false;  // the DEC special graphics set is selected
    bool notice_shown_ = false;
    int notice_row_ = 0;  // the terminal's row the notice was drawn on
    bool bell_pending_ = false;
};

}  // namespace terminal
