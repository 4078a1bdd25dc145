#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "terminal/terminal_profile.hpp"
#include "terminal/terminal_view.hpp"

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
    void release() override;
    std::string reset_sequence() const override;

  private:
    struct Pen {
        bool known = false;
        std::uint8_t attribute = 0x07;
    };

    Cell& shadow(int row, int col) {
        return shadow_[static_cast<std::size_t>((row - 1) * model_cols_ + (col - 1))];
    }
    bool looks_same(const Cell& a, const Cell& b) const;
    bool is_blank(std::uint8_t glyph) const { return glyph == ' ' || glyph == 0 || glyph == 0xFF; }
    int scroll_bottom() const { return region_bottom_ > 0 ? region_bottom_ : size_.rows; }

    void ensure_model_size(const Frame& frame);
    void repaint(const Frame& frame);
    void replay_scrolls(const Frame& frame);
    void shift_shadow_up(int first_row, int last_row, int count);
    void draw_row(const Frame& frame, int row);
    void put_cell(int row, int col, const Cell& cell);
    void erase_to_end_of_row(int row, int col, std::uint8_t attribute);
    void move_to(int row, int col);
    // Appends the cells from..to-1 of the row as the terminal already shows them, if that is a
    // cheap way to move the cursor right.
    bool rewrite_from_shadow(std::string& out, int row, int from, int to) const;
    void set_pen(std::uint8_t attribute);
    void set_pen_for(const Cell& cell);
    void append_glyph(std::uint8_t glyph);
    void show_cursor(const Frame& frame);
    void flush();

    RendererOptions options_;
    const TerminalProfile& profile_;
    platform::TerminalSize size_;
    platform::ByteSink& terminal_;
    std::string out_;

    int model_rows_ = 0;
    int model_cols_ = 0;
    std::vector<Cell> shadow_;
    bool needs_repaint_ = true;
    bool frozen_ = false;
    int held_row_ = 1;  // where the text written past the model left the cursor
    int held_col_ = 1;
    std::uint64_t scrolls_seen_ = 0;
    std::uint64_t clears_seen_ = 0;

    Pen pen_;
    bool cursor_known_ = false;
    int cursor_row_ = 1;
    int cursor_col_ = 1;
    bool moved_ = false;  // a cursor move was written during this present
    bool cursor_visible_ = true;
    bool shape_changed_ = false;
    CursorShape shape_ = CursorShape::underline;
    int region_bottom_ = 0;  // 0: no scroll region set
    bool bell_pending_ = false;
};

}  // namespace terminal
