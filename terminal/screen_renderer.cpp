#include "terminal/screen_renderer.hpp"

#include <algorithm>
#include <array>
#include <charconv>

#include "terminal/code_page_437.hpp"

namespace terminal {

namespace {

// PC colour numbers 0-7 in the order of the ANSI colour numbers.
constexpr std::array<int, 8> kAnsiOfPc{0, 4, 2, 6, 1, 5, 3, 7};

void append_int(std::string& out, int value) {
    std::array<char, 12> digits{};
    auto [end, ec] = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    out.append(digits.data(), end);
}

// Control bytes that a PC-ANSI terminal acts on instead of showing, and what is shown instead.
std::uint8_t code_page_safe(std::uint8_t glyph) {
    switch (glyph) {
        case 0x00:
            return ' ';
        case 0x07:
            return 0xF9;
        case 0x08:
        case 0x0A:
            return 0xDB;
        case 0x09:
            return 'o';
        case 0x0C:
            return '+';
        case 0x0D:
            return 0x0E;
        case 0x1B:
            return '<';
        case 0x7F:
            return '^';
        default:
            return glyph;
    }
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
    : options_(options), profile_(*options.profile), size_(size), terminal_(terminal) {}

bool ScreenRenderer::looks_same(const Cell& a, const Cell& b) const {
    const bool blank_a = is_blank(a.glyph);
    if (blank_a != is_blank(b.glyph)) return false;
    if (!options_.colour)
        return blank_a || (a.glyph == b.glyph && (a.attribute & 0x80) == (b.attribute & 0x80));
    if (blank_a) return (a.attribute & 0x70) == (b.attribute & 0x70);
    return a == b;
}

void ScreenRenderer::ensure_model_size(const Frame& frame) {
    if (frame.height == model_rows_ && frame.width == model_cols_) return;
    model_rows_ = frame.height;
    model_cols_ = frame.width;
    shadow_.assign(static_cast<std::size_t>(model_rows_ * model_cols_), Cell{});
    needs_repaint_ = true;
}

void ScreenRenderer::present(const Frame& frame) {
    ensure_model_size(frame);
    moved_ = false;
    if (needs_repaint_) {
        repaint(frame);
    } else if (!frozen_) {
        if (frame.clears != clears_seen_) {
            set_pen(frame.attribute);
            out_ += "\x1b[2J";
            cursor_known_ = false;
            std::fill(shadow_.begin(), shadow_.end(), Cell{' ', pen_.attribute});
        } else {
            replay_scrolls(frame);
        }
    }
    clears_seen_ = frame.clears;
    scrolls_seen_ = frame.scrolls;

    const int visible_rows = std::min(model_rows_, size_.rows);
    if (frozen_) {
        if (model_rows_ <= size_.rows) draw_row(frame, model_rows_);
    } else {
        for (int row = 1; row <= visible_rows; ++row)
            draw_row(frame, row);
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

void ScreenRenderer::repaint(const Frame& frame) {
    pen_.known = false;
    set_pen(frame.attribute);
    if (region_bottom_ != 0) {
        out_ += "\x1b[r";
        region_bottom_ = 0;
    }
    out_ += "\x1b[2J";
    cursor_known_ = false;
    moved_ = true;
    std::fill(shadow_.begin(), shadow_.end(), Cell{' ', pen_.attribute});
    needs_repaint_ = false;
}

void ScreenRenderer::replay_scrolls(const Frame& frame) {
    const auto count = frame.scrolls - scrolls_seen_;
    const int viewport = std::min(model_rows_ - 1, size_.rows);
    if (count == 0 || viewport < 2 || count >= static_cast<std::uint64_t>(viewport)) return;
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
    if (!cursor_known_ || cursor_row_ != last_row) move_to(last_row, 1);
    out_.append(static_cast<std::size_t>(n), '\n');
    moved_ = true;
    shift_shadow_up(1, std::min(last_row, model_rows_), n);
}

void ScreenRenderer::shift_shadow_up(int first_row, int last_row, int count) {
    const auto width = static_cast<std::ptrdiff_t>(model_cols_);
    auto row_begin = [&](int row) { return shadow_.begin() + (row - 1) * width; };
    if (last_row - count >= first_row) {
        std::copy(row_begin(first_row + count), row_begin(last_row + 1), row_begin(first_row));
    }
    std::fill(row_begin(std::max(first_row, last_row - count + 1)), row_begin(last_row + 1),
              Cell{' ', pen_.attribute});
}

void ScreenRenderer::draw_row(const Frame& frame, int row) {
    const int visible_cols = std::min(model_cols_, size_.cols);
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
        if (!is_blank(cell.glyph)) break;
        const int background = (cell.attribute >> 4) & 7;
        if (tail_background == -1) tail_background = background;
        if (background != tail_background) break;
        tail = col;
    }
    const int erase_from = std::max(first, tail);
    const bool erase = last >= tail && last - erase_from + 1 > 3;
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
            pen_.known) {
            bool cheap = true;
            for (int gap = cursor_col_; gap < col; ++gap) {
                const Cell& g = frame.at(row, gap);
                if (g.glyph < 0x20 || g.glyph >= 0x7F ||
                    (g.attribute != pen_.attribute && !is_blank(g.glyph)) ||
                    (is_blank(g.glyph) && (g.attribute & 0x70) != (pen_.attribute & 0x70))) {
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

void ScreenRenderer::put_cell(int row, int col, const Cell& cell) {
    move_to(row, col);
    set_pen_for(cell);
    append_glyph(cell.glyph);
    shadow(row, col) = cell;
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
        shadow(row, c) = Cell{' ', pen_.attribute};
}

void ScreenRenderer::move_to(int row, int col) {
    if (cursor_known_ && cursor_row_ == row && cursor_col_ == col) return;
    std::string best = "\x1b[";
    if (row != 1 || col != 1) {
        append_int(best, row);
        if (col != 1) {
            best += ';';
            append_int(best, col);
        }
    }
    best += 'H';
    if (cursor_known_) {
        auto horizontal = [&](std::string& s) {
            if (col == cursor_col_) return;
            if (col == 1) {
                s += '\r';
            } else if (col < cursor_col_) {
                const int d = cursor_col_ - col;
                if (d <= 4) {
                    s.append(static_cast<std::size_t>(d), '\b');
                } else {
                    s += "\x1b[";
                    append_int(s, d);
                    s += 'D';
                }
            } else if (!rewrite_from_shadow(s, row, cursor_col_, col)) {
                s += "\x1b[";
                if (col - cursor_col_ > 1) append_int(s, col - cursor_col_);
                s += 'C';
            }
        };
        std::string relative;
        bool usable = true;
        if (row == cursor_row_) {
            horizontal(relative);
        } else if (row > cursor_row_ && row - cursor_row_ <= 4 && cursor_row_ < scroll_bottom() &&
                   row <= scroll_bottom()) {
            // Line feeds that stop short of the scrolling margin only move down.
            if (col == 1 && cursor_col_ != 1) relative = "\r";
            relative.append(static_cast<std::size_t>(row - cursor_row_), '\n');
            if (col != 1 || cursor_col_ == 1) horizontal(relative);
        } else if (row == cursor_row_ - 1) {
            relative = "\x1b[A";
            horizontal(relative);
        } else {
            usable = false;
        }
        if (usable && relative.size() < best.size()) best = std::move(relative);
    }
    out_ += best;
    cursor_known_ = true;
    cursor_row_ = row;
    cursor_col_ = col;
    // Carriage returns, line feeds, backspaces and rewrites move the cursor the way text does;
    // only a jump is worth hiding it for.
    if (best.front() == '\x1b') moved_ = true;
}

bool ScreenRenderer::rewrite_from_shadow(std::string& out, int row, int from, int to) const {
    if (to - from > 4 || !pen_.known || to > model_cols_ + 1) return false;
    const std::size_t start = out.size();
    for (int col = from; col < to; ++col) {
        const Cell& cell = shadow_[static_cast<std::size_t>((row - 1) * model_cols_ + (col - 1))];
        const bool same_look = is_blank(cell.glyph)
                                   ? (cell.attribute & 0x70) == (pen_.attribute & 0x70)
                                   : cell.attribute == pen_.attribute || !options_.colour;
        if (cell.glyph < 0x20 || cell.glyph >= 0x7F || !same_look) {
            out.resize(start);
            return false;
        }
        out += static_cast<char>(cell.glyph);
    }
    return true;
}

void ScreenRenderer::set_pen_for(const Cell& cell) {
    if (!is_blank(cell.glyph)) {
        set_pen(cell.attribute);
        return;
    }
    // A blank shows only its background: keep the pen's foreground and blink.
    const std::uint8_t keep = pen_.known ? pen_.attribute : cell.attribute;
    set_pen(static_cast<std::uint8_t>((keep & 0x8F) | (cell.attribute & 0x70)));
}

void ScreenRenderer::set_pen(std::uint8_t attribute) {
    if (pen_.known) {
        if (options_.colour && pen_.attribute == attribute) return;
        if (!options_.colour && (pen_.attribute & 0x80) == (attribute & 0x80)) {
            pen_.attribute = attribute;
            return;
        }
    }
    const int fg = attribute & 0x0F;
    const int bg = (attribute >> 4) & 0x07;
    const bool blink = (attribute & 0x80) != 0;
    const bool bold_bright = profile_.bright == BrightColours::bold;
    const std::uint8_t old = pen_.attribute;
    bool full = !pen_.known;
    if (!full && !profile_.partial_sgr_resets) {
        const bool blink_off = (old & 0x80) && !blink;
        const bool bold_off = bold_bright && (old & 0x08) && fg < 8;
        full = blink_off || bold_off;
    }
    std::string params;
    auto add = [&params](int code) {
        if (!params.empty()) params += ';';
        append_int(params, code);
    };
    auto add_fg = [&] {
        if (bold_bright || fg < 8) {
            add(30 + kAnsiOfPc[fg & 7]);
        } else {
            add(90 + kAnsiOfPc[fg & 7]);
        }
    };
    if (full) {
        add(0);
        if (options_.colour && bold_bright && fg >= 8) add(1);
        if (blink) add(5);
        if (options_.colour) {
            add_fg();
            add(40 + kAnsiOfPc[bg]);
        }
    } else if (options_.colour) {
        // Some terminals fold bold into the colour when it is set, so the colour follows it.
        const bool bold_changes = bold_bright && (old & 0x08) != (fg & 0x08);
        if (bold_changes) add(fg >= 8 ? 1 : 22);
        if (bold_changes || (bold_bright ? (old & 7) != (fg & 7) : (old & 0x0F) != fg)) add_fg();
        if (((old >> 4) & 7) != bg) add(40 + kAnsiOfPc[bg]);
        if (((old & 0x80) != 0) != blink) add(blink ? 5 : 25);
    } else {
        add(blink ? 5 : 25);
    }
    out_ += "\x1b[";
    out_ += params;
    out_ += 'm';
    pen_ = Pen{true, attribute};
}

void ScreenRenderer::append_glyph(std::uint8_t glyph) {
    if (options_.encoding == GlyphEncoding::utf8) {
        out_ += utf8_glyph(glyph);
    } else {
        out_ += static_cast<char>(code_page_safe(glyph));
    }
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
        move_to(std::min(frame.cursor_row, size_.rows), std::min(frame.cursor_col, size_.cols));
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
    if (!frozen_) needs_repaint_ = true;
}

void ScreenRenderer::write_through(const Frame& frame, std::string_view text) {
    present(frame);
    move_to(std::min(frame.cursor_row, size_.rows), std::min(frame.cursor_col, size_.cols));
    set_pen(frame.attribute);
    auto line_feed = [&] {
        if (cursor_row_ == scroll_bottom()) {
            shift_shadow_up(1, std::min(scroll_bottom(), model_rows_), 1);
        } else if (cursor_row_ < size_.rows) {
            ++cursor_row_;
        }
    };
    for (char c : text) {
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
                shadow(cursor_row_, cursor_col_) =
                    Cell{static_cast<std::uint8_t>(c), pen_.attribute};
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

void ScreenRenderer::release() {
    if (pen_.known) {
        out_ += "\x1b[0m";
        pen_.known = false;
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
