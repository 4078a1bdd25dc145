#include "terminal/screen_renderer.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <type_traits>

#include "terminal/ascii_glyphs.hpp"
#include "terminal/code_page_437.hpp"
#include "terminal/cursor_moves.hpp"

namespace terminal {

namespace {

constexpr std::string_view kSizeNotice = "enlarge the window to ";

void append_int(std::string& out, int value) {
    std::array<char, 12> digits{};
    auto [end, ec] = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    out.append(digits.data(), end);
}

std::string_view shape_sequence(CursorShapes shapes, CursorShape shape) {
    switch (shapes) {
        case CursorShapes::decscusr:
            return shape == CursorShape::half_block ? "\x1b[1 q" : "\x1b[3 q";
        case CursorShapes::linux_vga:
            return shape == CursorShape::half_block ? "\x1b[?4c" : "\x1b[?2c";
        case CursorShapes::none:
            break;
    }
    return "";
}

std::string_view shape_reset(CursorShapes shapes) {
    switch (shapes) {
        case CursorShapes::decscusr:
            return "\x1b[0 q";
        case CursorShapes::linux_vga:
            return "\x1b[?0c";
        case CursorShapes::none:
            break;
    }
    return "";
}

}  // namespace

ScreenRenderer::ScreenRenderer(RendererOptions options, platform::TerminalSize size,
                               platform::ByteSink& terminal)
    : options_(options),
      profile_(*options.profile),
      pen_style_(pen_style(*options.profile, options.colour)),
      size_(size),
      terminal_(terminal) {}

bool ScreenRenderer::looks_same(const Shown& shown, const Cell& b) const {
    const Cell& a = shown.cell;
    const bool blank_a = is_blank_glyph(a.glyph);
    if (blank_a != is_blank_glyph(b.glyph)) return false;
    if (!options_.colour)
        return blank_a || (a.glyph == b.glyph && (a.attribute & 0x80) == (b.attribute & 0x80));
    if (shown.plain) return false;
    if (blank_a) return (a.attribute & 0x70) == (b.attribute & 0x70);
    return a == b;
}

bool ScreenRenderer::row_as_shown(const Frame& frame, int row, int cols) const {
    static_assert(std::is_trivially_copyable_v<Cell> && sizeof(Cell) == 2,
                  "cells compare as bytes");
    const std::size_t first = shadow_index(row, 1);
    const auto count = static_cast<std::size_t>(cols);
    return std::memcmp(shadow_cells_.data() + first, frame.cells.data() + first,
                       count * sizeof(Cell)) == 0 &&
           std::memchr(shadow_plain_.data() + first, 1, count) == nullptr;
}

void ScreenRenderer::fill_shadow(std::size_t from, std::size_t to, Shown shown) {
    std::fill(shadow_cells_.begin() + static_cast<std::ptrdiff_t>(from),
              shadow_cells_.begin() + static_cast<std::ptrdiff_t>(to), shown.cell);
    std::fill(shadow_plain_.begin() + static_cast<std::ptrdiff_t>(from),
              shadow_plain_.begin() + static_cast<std::ptrdiff_t>(to), shown.plain ? 1 : 0);
}

ScreenRenderer::Shown ScreenRenderer::erased() const {
    const std::uint8_t attribute = pen_.value_or(0x07);
    return Shown{Cell{' ', attribute}, !profile_.background_colour_erase};
}

int ScreenRenderer::shown_rows() const {
    // The notice's row is the terminal's last, which may lie below the model.
    const int room = too_small() ? std::max(size_.rows - 1, 0) : size_.rows;
    return std::min(model_rows_, room);
}

void ScreenRenderer::ensure_model_size(const Frame& frame) {
    if (frame.height == model_rows_ && frame.width == model_cols_) return;
    model_rows_ = frame.height;
    model_cols_ = frame.width;
    const auto cells = static_cast<std::size_t>(model_rows_ * model_cols_);
    shadow_cells_.assign(cells, Cell{});
    shadow_plain_.assign(cells, 0);
    needs_repaint_ = true;
}

void ScreenRenderer::present(const Frame& frame) {
    ensure_model_size(frame);
    moved_ = false;
    if (needs_repaint_ && frozen_) {
        repaint_held(frame);
    } else if (needs_repaint_) {
        repaint(frame);
    } else if (!frozen_) {
        if (frame.clears != clears_seen_) {
            set_pen(frame.attribute);
            erase_screen();
        } else {
            replay_scrolls(frame);
        }
    }
    clears_seen_ = frame.clears;
    scrolls_seen_ = frame.scrolls;

    if (frozen_) {
        if (model_rows_ <= size_.rows) draw_row(frame, model_rows_);
    } else {
        for (int row = 1; row <= shown_rows(); ++row)
            draw_row(frame, row);
        if (too_small() && !notice_shown_) draw_size_notice();
    }
    // The cursor is hidden while it jumps around; writing at the cursor needs no hiding.
    if (cursor_visible_ && moved_) {
        out_.insert(0, "\x1b[?25l");
        cursor_visible_ = false;
    }
    show_cursor(frame);
    if (bell_pending_) {
        out_ += '\a';
        bell_pending_ = false;
    }
    flush();
}

void ScreenRenderer::erase_screen() {
    out_ += "\x1b[2J";
    cursor_known_ = false;
    notice_shown_ = false;
    fill_shadow(0, shadow_cells_.size(), erased());
}

void ScreenRenderer::repaint(const Frame& frame) {
    pen_.reset();
    set_pen(frame.attribute);
    if (region_bottom_ != 0) {
        out_ += "\x1b[r";
        region_bottom_ = 0;
    }
    erase_screen();
    moved_ = true;
    needs_repaint_ = false;
}

void ScreenRenderer::repaint_held(const Frame& frame) {
    // Past text written through, the terminal showed the shadow and not the model: the shadow is
    // what is drawn again, row by row as the model would be.
    // A copy: the repaint erases the shadow before the rows are drawn from it.
    const std::vector<Cell> held = shadow_cells_;
    Frame shown = frame;
    shown.cells = held;
    repaint(shown);
    for (int row = 1; row <= shown_rows(); ++row)
        draw_row(shown, row);
}

void ScreenRenderer::replay_scrolls(const Frame& frame) {
    const auto count = frame.scrolls - scrolls_seen_;
    const int viewport = std::min(model_rows_ - 1, size_.rows);
    // On a terminal too small for the viewport the notice holds the last row: no terminal
    // scroll, the row comparison draws what moved.
    if (count == 0 || viewport < 2 || count >= static_cast<std::uint64_t>(viewport) ||
        too_small()) {
        return;
    }
    const int n = static_cast<int>(count);
    int last_row = 0;
    if (profile_.scroll_region) {
        if (region_bottom_ != viewport) {
            out_ += "\x1b[1;";
            append_int(out_, viewport);
            out_ += 'r';
            region_bottom_ = viewport;
            cursor_known_ = false;
        }
        last_row = viewport;
    } else if (viewport == size_.rows || viewport + 1 == size_.rows) {
        // Without a scroll region the whole terminal scrolls; the bottom line is drawn again.
        last_row = size_.rows;
    } else {
        return;  // drawn again by the row comparison
    }
    set_pen(frame.attribute);
    // From column 1 a line feed lands there whether or not a link adds a carriage return.
    move_to(last_row, 1);
    out_.append(static_cast<std::size_t>(n), '\n');
    moved_ = true;
    shift_shadow_up(1, std::min(last_row, model_rows_), n);
}

void ScreenRenderer::shift_shadow_up(int first_row, int last_row, int count) {
    auto shift = [&](auto& cells) {
        const auto row_begin = [&](int row) {
            return cells.begin() + static_cast<std::ptrdiff_t>(shadow_index(row, 1));
        };
        if (last_row - count >= first_row) {
            std::copy(row_begin(first_row + count), row_begin(last_row + 1), row_begin(first_row));
        }
    };
    shift(shadow_cells_);
    shift(shadow_plain_);
    fill_shadow(shadow_index(std::max(first_row, last_row - count + 1), 1),
                shadow_index(last_row + 1, 1), erased());
}

void ScreenRenderer::draw_row(const Frame& frame, int row) {
    const int visible_cols = shown_cols();
    if (row_as_shown(frame, row, visible_cols)) return;
    int first = 0;
    int last = 0;
    for (int col = 1; col <= visible_cols; ++col) {
        if (!looks_same(shadow(row, col), frame.at(row, col))) {
            if (first == 0) first = col;
            last = col;
        }
    }
    if (first == 0) return;

    // The model row ends in blanks of one background from column `tail` on.
    int tail = visible_cols + 1;
    int tail_background = -1;
    for (int col = visible_cols; col >= 1; --col) {
        const Cell& cell = frame.at(row, col);
        if (!is_blank_glyph(cell.glyph)) break;
        const int background = (cell.attribute >> 4) & 7;
        if (tail_background == -1) tail_background = background;
        if (background != tail_background) break;
        tail = col;
    }
    const int erase_from = std::max(first, tail);
    // Without background-colour erase an erased cell shows the terminal's colours, not the
    // model's: blanks are written.
    const bool may_erase = profile_.background_colour_erase || !options_.colour;
    const bool erase = may_erase && last >= tail && last - erase_from + 1 > 3;
    const int write_last = erase ? erase_from - 1 : last;
    // A PC-ANSI terminal scrolls when its bottom-right cell is written.
    const bool last_cell_unwritable =
        profile_.wraps_at_last_column && row == size_.rows && visible_cols == size_.cols;

    for (int col = first; col <= write_last; ++col) {
        const Cell& cell = frame.at(row, col);
        if (looks_same(shadow(row, col), cell)) continue;
        if (last_cell_unwritable && col == visible_cols) continue;
        // Rewriting a few unchanged ASCII cells in the pen's colours is cheaper than a move.
        if (cursor_known_ && cursor_row_ == row && cursor_col_ < col && col - cursor_col_ <= 3 &&
            pen_ && !line_drawing_) {
            bool cheap = true;
            for (int gap = cursor_col_; gap < col; ++gap) {
                const Cell& g = frame.at(row, gap);
                if (g.glyph < 0x20 || g.glyph >= 0x7F ||
                    (g.attribute != *pen_ && !is_blank_glyph(g.glyph)) ||
                    (is_blank_glyph(g.glyph) && (g.attribute & 0x70) != (*pen_ & 0x70))) {
                    cheap = false;
                }
            }
            if (cheap) {
                for (int gap = cursor_col_; gap < col; ++gap)
                    put_cell(row, gap, frame.at(row, gap));
            }
        }
        put_cell(row, col, cell);
    }
    if (erase) erase_to_end_of_row(row, erase_from, frame.at(row, erase_from).attribute);
}

void ScreenRenderer::draw_size_notice() {
    std::string notice(kSizeNotice);
    append_int(notice, model_cols_);
    notice += 'x';
    append_int(notice, model_rows_);
    // A PC-ANSI terminal scrolls when its bottom-right cell is written.
    const int room = size_.cols - (profile_.wraps_at_last_column ? 1 : 0);
    if (room <= 0 || size_.rows < 1) return;
    notice.resize(std::min(notice.size(), static_cast<std::size_t>(room)));
    move_to(size_.rows, 1);
    select_line_drawing(false);
    set_pen(0x07);
    out_ += notice;
    cursor_col_ += static_cast<int>(notice.size());
    if (cursor_col_ > size_.cols) cursor_known_ = false;
    notice_shown_ = true;
    notice_row_ = size_.rows;
}

void ScreenRenderer::erase_size_notice() {
    if (!notice_shown_) return;
    notice_shown_ = false;
    // A terminal made shorter since took the row with it.
    if (notice_row_ > size_.rows) return;
    const bool known = cursor_known_;
    const int row = cursor_row_;
    const int col = cursor_col_;
    move_to(notice_row_, 1);
    out_ += "\x1b[K";
    if (known) move_to(row, col);
}

void ScreenRenderer::put_cell(int row, int col, const Cell& cell) {
    move_to(row, col);
    set_pen_for(cell);
    append_glyph(cell.glyph);
    set_shadow(row, col, Shown{cell});
    ++cursor_col_;
    if (cursor_col_ > size_.cols) {
        if (profile_.wraps_at_last_column && row < size_.rows) {
            ++cursor_row_;
            cursor_col_ = 1;
        } else {
            cursor_known_ = false;  // the pending wrap: only an absolute move is safe
        }
    }
}

void ScreenRenderer::erase_to_end_of_row(int row, int col, std::uint8_t attribute) {
    move_to(row, col);
    set_pen_for(Cell{' ', attribute});
    out_ += "\x1b[K";
    for (int c = col; c <= model_cols_; ++c)
        set_shadow(row, c, erased());
}

void ScreenRenderer::move_to(int row, int col) {
    if (cursor_known_ && cursor_row_ == row && cursor_col_ == col) return;
    CursorMove move;
    move.from_known = cursor_known_;
    move.from_row = cursor_row_;
    move.from_col = cursor_col_;
    move.to_row = row;
    move.to_col = col;
    move.scroll_bottom = scroll_bottom();
    const std::string reprint =
        cursor_known_ && col > cursor_col_ ? reprint_from_shadow(row, cursor_col_, col) : "";
    move.reprint = reprint;
    const std::string bytes = choose_cursor_move(move);
    out_ += bytes;
    cursor_known_ = true;
    cursor_row_ = row;
    cursor_col_ = col;
    // Carriage returns, line feeds, backspaces and reprints move the cursor the way text does;
    // only a jump is worth hiding it for.
    if (is_cursor_jump(bytes)) moved_ = true;
}

std::string ScreenRenderer::reprint_from_shadow(int row, int from, int to) const {
    // Only cells the shadow holds, and only ASCII, which prints alike in every glyph form but
    // not while the line-drawing set is selected.
    if (to - from > 4 || !pen_ || line_drawing_ || row > model_rows_ || to - 1 > model_cols_ ||
        from < 1) {
        return {};
    }
    std::string out;
    for (int col = from; col < to; ++col) {
        const Shown shown = shadow(row, col);
        const Cell& cell = shown.cell;
        const bool same_look = is_blank_glyph(cell.glyph)
                                   ? !shown.plain && (cell.attribute & 0x70) == (*pen_ & 0x70)
                                   : cell.attribute == *pen_ || !options_.colour;
        if (cell.glyph < 0x20 || cell.glyph >= 0x7F || !same_look) return {};
        out += static_cast<char>(cell.glyph);
    }
    return out;
}

void ScreenRenderer::set_pen_for(const Cell& cell) {
    if (!is_blank_glyph(cell.glyph)) {
        set_pen(cell.attribute);
        return;
    }
    // A blank shows only its background: keep the pen's foreground and blink.
    const std::uint8_t keep = pen_.value_or(cell.attribute);
    set_pen(static_cast<std::uint8_t>((keep & 0x8F) | (cell.attribute & 0x70)));
}

void ScreenRenderer::set_pen(std::uint8_t attribute) {
    append_pen_change(out_, pen_style_, pen_, attribute);
    pen_ = attribute;
}

void ScreenRenderer::append_glyph(std::uint8_t glyph) {
    switch (options_.encoding) {
        case GlyphEncoding::utf8:
            out_ += utf8_glyph(glyph);
            return;
        case GlyphEncoding::code_page:
            out_ += static_cast<char>(pc_ansi_safe_glyph(glyph));
            return;
        case GlyphEncoding::ascii: {
            const AsciiGlyph shown = ascii_glyph(glyph, profile_.line_drawing);
            select_line_drawing(shown.line_drawing);
            out_ += shown.byte;
            return;
        }
        case GlyphEncoding::plain_ascii:
            out_ += ascii_glyph(glyph, false).byte;
            return;
    }
}

void ScreenRenderer::select_line_drawing(bool on) {
    if (line_drawing_ == on) return;
    out_ += on ? "\x1b(0" : "\x1b(B";
    line_drawing_ = on;
}

void ScreenRenderer::show_cursor(const Frame& frame) {
    if (frame.cursor == CursorShape::hidden) {
        if (cursor_visible_) {
            out_ += "\x1b[?25l";
            cursor_visible_ = false;
        }
        return;
    }
    // After text written past the model, the cursor belongs where that text left it.
    if (frozen_) {
        move_to(held_row_, held_col_);
    } else {
        move_to(std::clamp(frame.cursor_row, 1, std::max(shown_rows(), 1)),
                std::min(frame.cursor_col, size_.cols));
    }
    if (frame.cursor != shape_ || !shape_changed_) {
        const std::string_view sequence = shape_sequence(profile_.cursor_shapes, frame.cursor);
        if (!sequence.empty()) {
            out_ += sequence;
            shape_changed_ = true;
        }
        shape_ = frame.cursor;
    }
    if (!cursor_visible_) {
        out_ += "\x1b[?25h";
        cursor_visible_ = true;
    }
}

void ScreenRenderer::resize(platform::TerminalSize size) {
    size_ = size;
    cursor_known_ = false;
    // A terminal may drop its scroll region when resized; the repaint sets everything anew.
    if (region_bottom_ != 0) region_bottom_ = -1;
    needs_repaint_ = true;
}

void ScreenRenderer::write_through(const Frame& frame, std::string_view text) {
    present(frame);
    // Past this text the terminal no longer shows the model, so the notice about the model's
    // size has no more to say; left there, a resize would strand it on a row nothing redraws.
    erase_size_notice();
    const int row = std::clamp(frame.cursor_row, 1, std::max(shown_rows(), 1));
    // Text that starts with a carriage return sets its own column: on the cursor's row already,
    // a move to the model's column would only be a carriage return before it.
    if (!(text.starts_with('\r') && cursor_known_ && cursor_row_ == row)) {
        move_to(row, std::min(frame.cursor_col, size_.cols));
    }
    set_pen(frame.attribute);
    select_line_drawing(false);
    auto line_feed = [&] {
        if (cursor_row_ == scroll_bottom()) {
            shift_shadow_up(1, std::min(scroll_bottom(), model_rows_), 1);
        } else if (cursor_row_ < size_.rows) {
            ++cursor_row_;
        }
    };
    char previous = '\0';
    for (char c : text) {
        // A link that may add a carriage return to a line feed gets one anyway, so the column
        // is the same with or without it.
        if (c == '\n' && previous != '\r') {
            out_ += '\r';
            cursor_col_ = 1;
        }
        previous = c;
        out_ += c;
        if (c == '\r') {
            cursor_col_ = 1;
        } else if (c == '\n') {
            line_feed();
        } else {
            if (cursor_col_ > size_.cols) {
                cursor_col_ = 1;
                line_feed();
            }
            if (cursor_row_ <= model_rows_ && cursor_col_ <= model_cols_) {
                set_shadow(cursor_row_, cursor_col_,
                           Shown{Cell{static_cast<std::uint8_t>(c), pen_.value_or(0x07)}});
            }
            ++cursor_col_;
            if (cursor_col_ > size_.cols && profile_.wraps_at_last_column) {
                cursor_col_ = 1;
                line_feed();
            }
        }
    }
    frozen_ = true;
    held_row_ = cursor_row_;
    held_col_ = std::min(cursor_col_, size_.cols);
    flush();
}

void ScreenRenderer::show_aside(const Frame& frame, std::string_view text) {
    present(frame);
    // Past text written through, the terminal no longer shows the model.
    if (frozen_ || shown_rows() < 1) return;
    const int row = std::clamp(frame.cursor_row, 1, shown_rows());
    // A PC-ANSI terminal scrolls when its bottom-right cell is written.
    const bool last_cell_unwritable =
        profile_.wraps_at_last_column && row == size_.rows && shown_cols() == size_.cols;
    const int room = shown_cols() - (last_cell_unwritable ? 1 : 0);
    const int length = std::min(static_cast<int>(text.size()), room);
    const int first = std::clamp(frame.cursor_col, 1, std::max(room - length + 1, 1));
    select_line_drawing(false);
    // A client asks from a command mode of its own, which may have written to its screen and
    // moved the cursor: the answer goes to its place by an absolute move.
    cursor_known_ = false;
    // Put in the shadow as well, so that the next present finds these cells differ from the
    // model and draws the model's over them.
    for (int i = 0; i < length; ++i)
        put_cell(
            row, first + i,
            Cell{static_cast<std::uint8_t>(text[static_cast<std::size_t>(i)]), frame.attribute});
    show_cursor(frame);
    flush();
}

void ScreenRenderer::release() {
    select_line_drawing(false);
    if (pen_) {
        out_ += "\x1b[0m";
        pen_.reset();
    }
    if (region_bottom_ != 0) {
        out_ += "\x1b[r";  // also homes the cursor: put it back
        region_bottom_ = 0;
        if (cursor_known_) {
            const int row = cursor_row_;
            const int col = cursor_col_;
            cursor_known_ = false;
            move_to(row, col);
        }
    }
    // The notice is for the program's screen alone: whoever has the terminal next gets the row.
    erase_size_notice();
    if (shape_changed_) {
        out_ += shape_reset(profile_.cursor_shapes);
        shape_changed_ = false;
    }
    if (!cursor_visible_) {
        out_ += "\x1b[?25h";
        cursor_visible_ = true;
    }
    flush();
    // Whoever has the terminal now may move its cursor.
    cursor_known_ = false;
}

std::string ScreenRenderer::reset_sequence() const {
    std::string reset;
    // Dropping the scroll region homes the cursor, and a crash's report belongs where it stood:
    // ESC 7 and ESC 8 keep it.
    if (profile_.scroll_region) reset += "\0337\x1b[r\0338";
    if (options_.encoding == GlyphEncoding::ascii && profile_.line_drawing) reset += "\x1b(B";
    reset += "\x1b[0m";
    reset += shape_reset(profile_.cursor_shapes);
    reset += "\x1b[?25h";
    return reset;
}

void ScreenRenderer::flush() {
    if (out_.empty()) return;
    terminal_.write(out_);
    out_.clear();
}

}  // namespace terminal
