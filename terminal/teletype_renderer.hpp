#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "terminal/terminal_view.hpp"

// Shows the model on a terminal that cannot move its cursor (TERM=dumb): rows are printed as
// lines, one after another, as the output position moves down; the line under the cursor is
// corrected in place with backspaces and rewrites.

namespace terminal {

class TeletypeRenderer final : public TerminalView {
  public:
    TeletypeRenderer(GlyphEncoding encoding, platform::ByteSink& terminal);

    void present(const Frame& frame) override;
    void bell() override { bell_pending_ = true; }
    // Keys typed ahead are handled without a present between them: what scrolls out of the model
    // or is cleared meanwhile is printed first, so the transcript shows every reply.
    void rows_leaving(const Frame& frame) override;
    void resize(platform::TerminalSize) override {}
    void write_through(const Frame& frame, std::string_view text) override;
    void show_aside(const Frame& frame, std::string_view text) override;
    void release() override {}
    std::string reset_sequence() const override { return {}; }

  private:
    void catch_up(const Frame& frame, bool place_head);
    void sync_row(const Frame& frame, int row, bool is_cursor_row);
    void move_head(int col);
    void put(int col, std::uint8_t glyph);
    void start_line();
    void flush();

    GlyphEncoding encoding_;
    platform::ByteSink& terminal_;
    std::string out_;
    bool started_ = false;
    bool frozen_ = false;
    bool bell_pending_ = false;
    std::uint64_t scrolls_seen_ = 0;
    std::uint64_t clears_seen_ = 0;
    int head_row_ = 1;  // the model row the terminal's current line shows
    int head_col_ = 1;
    std::vector<std::uint8_t> line_;  // what the current line shows, column 1 first
};

}  // namespace terminal
