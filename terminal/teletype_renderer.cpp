/*
 * Prints the screen model on a terminal used like a typewriter, moving its head with carriage
 * returns, line feeds, backspaces and reprinted glyphs, and ignoring colour. catch_up takes the
 * head down row by row to the cursor's row, and sync_row strikes over the cells that differ from
 * line_, the record of what the head's line shows. A row above the head is printed again on a
 * fresh line when the cursor returns to it. After write_through no more of the model is drawn.
 */
#include "terminal/teletype_renderer.hpp"

#include <algorithm>

#include "terminal/ascii_glyphs.hpp"
#include "terminal/code_page_437.hpp"

namespace terminal {

TeletypeRenderer::TeletypeRenderer(GlyphEncoding encoding, platform::ByteSink& terminal)
    : encoding_(encoding), terminal_(terminal) {}

// head_row_ is left to the caller, which knows the model row the fresh line stands for.
void TeletypeRenderer::start_line() {
    out_ += "\r\n";
    std::fill(line_.begin(), line_.end(), ' ');
    head_col_ = 1;
}

// The head must already be at col, within the line's width. line_ keeps the glyph asked for, not
// the byte sent, so one shown by a substitute still compares equal and is not printed again.
void TeletypeRenderer::put(int col, std::uint8_t glyph) {
    switch (encoding_) {
        case GlyphEncoding::utf8:
            out_ += utf8_glyph(glyph);
            break;
        case GlyphEncoding::code_page:
            out_ += static_cast<char>(glyph < 0x20 || glyph == 0x7F ? '.' : glyph);
            break;
        case GlyphEncoding::ascii:
        case GlyphEncoding::plain_ascii:
            out_ += ascii_glyph(glyph, false).byte;
            break;
    }
    line_[static_cast<std::size_t>(col - 1)] = glyph;
    head_col_ = col + 1;
}

void TeletypeRenderer::move_head(int col) {
    if (col < head_col_) {
        const int back = head_col_ - col;
        // The choice is between `back` backspaces and a carriage return with col - 1 reprinted
        // cells: from 10 to 6 it writes four backspaces, to 3 a return and two cells.
        if (back <= col) {
            out_.append(static_cast<std::size_t>(back), '\b');
            head_col_ = col;
            return;
        }
        out_ += '\r';
        head_col_ = 1;
    }
    // Forward by printing what the line already shows.
    while (head_col_ < col)
        put(head_col_, line_[static_cast<std::size_t>(head_col_ - 1)]);
}

void TeletypeRenderer::sync_row(const Frame& frame, int row, bool is_cursor_row) {
    int last = 0;
    for (int col = 1; col <= frame.width; ++col) {
        if (!is_blank_glyph(frame.at(row, col).glyph) ||
            !is_blank_glyph(line_[static_cast<std::size_t>(col - 1)])) {
            last = col;
        }
    }
    if (is_cursor_row) last = std::max(last, std::min(frame.cursor_col, frame.width) - 1);
    for (int col = 1; col <= last; ++col) {
        const std::uint8_t wanted = frame.at(row, col).glyph;
        const std::uint8_t shown = line_[static_cast<std::size_t>(col - 1)];
        if (wanted == shown || (is_blank_glyph(wanted) && is_blank_glyph(shown))) continue;
        move_head(col);
        put(col, is_blank_glyph(wanted) ? ' ' : wanted);
    }
}

void TeletypeRenderer::rows_leaving(const Frame& frame) {
    // The head stays where the rows' text ends: the cursor may be about to move on.
    catch_up(frame, false);
    flush();
}

void TeletypeRenderer::present(const Frame& frame) {
    catch_up(frame, true);
    if (bell_pending_) {
        out_ += '\a';
        bell_pending_ = false;
    }
    flush();
}

void TeletypeRenderer::flush() {
    if (out_.empty()) return;
    terminal_.write(out_);
    out_.clear();
}

void TeletypeRenderer::catch_up(const Frame& frame, bool place_head) {
    if (!started_) {
        started_ = true;
        line_.assign(static_cast<std::size_t>(frame.width), ' ');
        head_row_ = 1;  // the whole screen so far, from its top
        scrolls_seen_ = frame.scrolls;
        clears_seen_ = frame.clears;
    }
    if (!frozen_) {
        if (frame.clears != clears_seen_) {
            if (head_col_ != 1) start_line();
            std::fill(line_.begin(), line_.end(), ' ');
            head_row_ = 1;
        } else {
            // The head's text moved up with the model: on row 24 before two scrolls, it is on row
            // 22 after them.
            head_row_ -= static_cast<int>(frame.scrolls - scrolls_seen_);
            head_row_ = std::max(head_row_, 1);
        }
        clears_seen_ = frame.clears;
        scrolls_seen_ = frame.scrolls;

        const int target = std::min(frame.cursor_row, frame.height);
        // The head cannot go up: with it on row 5 and the cursor on row 2, row 2 is printed whole
        // on a fresh line.
        if (target < head_row_) {
            start_line();
            head_row_ = target;
        }
        for (;;) {
            sync_row(frame, head_row_, head_row_ == target);
            if (head_row_ >= target) break;
            start_line();
            ++head_row_;
        }
        if (place_head) move_head(std::min(frame.cursor_col, frame.width));
    }
}

void TeletypeRenderer::show_aside(const Frame& frame, std::string_view text) {
    present(frame);
    if (frozen_) return;
    const int width = static_cast<int>(line_.size());
    const int length = std::min(static_cast<int>(text.size()), width);
    // Text that would run past the edge starts further left: ten characters at column 75 of 80
    // start at 71.
    const int first = std::clamp(frame.cursor_col, 1, std::max(width - length + 1, 1));
    move_head(first);
    // Kept in the line as shown, so that the next present writes the model's cells over it.
    for (int i = 0; i < length; ++i)
        put(first + i, static_cast<std::uint8_t>(text[static_cast<std::size_t>(i)]));
    move_head(std::min(frame.cursor_col, frame.width));
    flush();
}

void TeletypeRenderer::write_through(const Frame& frame, std::string_view text) {
    present(frame);
    // This text bypasses line_ and head_col_, which no longer describe the terminal afterwards;
    // frozen_ keeps catch_up and show_aside from relying on them.
    out_ += text;
    frozen_ = true;
    terminal_.write(out_);
    out_.clear();
}

}  // namespace terminal
