/*
 * Keeps a model of the text screen: a grid of cells, a position, an attribute and a cursor shape.
 * Operations change the model, and present() hands it to the display as a frame; the display is
 * also told before rows are lost to a scroll or a clear. In stream mode the text calls write to
 * standard_output_ and count stream_col_ instead, while the cell and cursor operations still work
 * on the grid. The first operation runs activate(), which makes the scroll put off by the
 * constructor; before that, present() and restore_console() do nothing.
 */
#include "console/screen_state.hpp"

#include <algorithm>
#include <string>

#include "console/line_end.hpp"
#include "console/run_time_error.hpp"

namespace console {

// Falls back to 80 columns and 25 rows for sizes it does not take over: a 132 by 50 console gives
// 80 by 50.
Geometry geometry_for_console(int columns, int rows) {
    Geometry g;
    g.width = columns == 40 ? 40 : 80;
    g.height = (rows == 43 || rows == 50) ? rows : 25;
    return g;
}

// The start position is clamped into the grid. A hidden start cursor is kept as an underline, so
// restore_console always leaves a visible one.
ScreenState::ScreenState(const ScreenSetup& setup, terminal::Display* console_screen,
                         platform::ByteSink& standard_output)
    : width_(setup.geometry.width),
      height_(setup.geometry.height),
      mode_(setup.mode),
      console_screen_(console_screen),
      standard_output_(standard_output),
      cells_(static_cast<std::size_t>(width_ * height_)),
      row_(std::clamp(setup.start.row, 1, height_)),
      col_(std::clamp(setup.start.col, 1, width_)),
      start_cursor_(setup.start_cursor == CursorShape::hidden ? CursorShape::underline
                                                              : setup.start_cursor) {
    // A console cursor on the bottom line is taken as the viewport's last row; the scroll that
    // makes room for it is done by the first operation.
    if (row_ == height_) {
        row_ = viewport_bottom();
        scroll_at_activation_ = true;
    }
}

void ScreenState::activate() {
    if (activated_) return;
    // Set before the scroll, because scroll_viewport tells the display about leaving rows only
    // once this is true.
    activated_ = true;
    if (scroll_at_activation_) scroll_viewport();
}

void ScreenState::blank_row(int row) {
    blank_row(row, attribute_);
}

void ScreenState::blank_row(int row, std::uint8_t attribute) {
    std::fill_n(cells_.begin() + static_cast<std::ptrdiff_t>(index(row, 1)), width_,
                Cell{' ', attribute});
}

void ScreenState::scroll_viewport() {
    scroll_viewport(attribute_);
}

void ScreenState::scroll_viewport(std::uint8_t blank_attribute) {
    // Must come before the cells move, while the frame still holds the top row that the copy
    // overwrites.
    if (console_screen_ != nullptr && activated_) console_screen_->rows_leaving(frame());
    const auto row_cells = static_cast<std::ptrdiff_t>(width_);
    std::copy(cells_.begin() + row_cells, cells_.begin() + row_cells * viewport_bottom(),
              cells_.begin());
    blank_row(viewport_bottom(), blank_attribute);
    ++scrolls_;
}

void ScreenState::new_line_action() {
    col_ = 1;
    if (row_ == height_) row_ = viewport_bottom();
    if (row_ == viewport_bottom()) {
        scroll_viewport();
    } else {
        ++row_;
    }
}

void ScreenState::put_printable(std::uint8_t byte) {
    // The wrap is put off until the next printable byte. With 80 columns, the 80th byte leaves
    // col_ at 81 on the same row, so a full last row does not scroll by itself; the 81st byte
    // starts the new line.
    if (col_ == width_ + 1) new_line_action();
    cells_[index(row_, col_)] = Cell{byte, attribute_};
    ++col_;
}

void ScreenState::screen_write_char(std::uint8_t byte) {
    activate();
    switch (byte) {
        case 7:
            if (console_screen_ != nullptr) console_screen_->bell();
            break;
        case 9:
            // Writes at least one blank, then goes on to the next stop: from column 1 to 9, from 8
            // also to 9. It overwrites the cells it passes.
            do {
                put_printable(' ');
            } while ((col_ - 1) % 8 != 0);
            break;
        // Either code alone is a full new line, so a CR LF pair in the text moves down twice.
        case 10:
        case 13:
            new_line_action();
            break;
        case 11:
            row_ = 1;
            col_ = 1;
            break;
        case 12:
            clear_screen();
            break;
        case 28:
            // Also true for the waiting column width_ + 1. On the viewport's last row the position
            // stays in the last column and nothing scrolls.
            if (col_ >= width_) {
                if (row_ < viewport_bottom()) {
                    ++row_;
                    col_ = 1;
                } else {
                    col_ = width_;
                }
            } else {
                ++col_;
            }
            break;
        case 29:
            if (col_ == 1) {
                if (row_ > 1) {
                    --row_;
                    col_ = width_;
                }
            } else {
                col_ = std::min(col_ - 1, width_);
            }
            break;
        case 30:
            if (row_ > 1) --row_;
            break;
        case 31:
            if (row_ < viewport_bottom()) ++row_;
            break;
        default:
            put_printable(byte);
            break;
    }
}

void ScreenState::stream_write_char(std::uint8_t byte) {
    const char as_char = static_cast<char>(byte);
    switch (byte) {
        case 0:
            return;
        case 10:
        case 13:
            standard_output_.write(kLineEnd);
            stream_col_ = 1;
            return;
        case 9:
            standard_output_.write("\t");
            // Goes to the next stop without writing blanks: column 1 gives 9, column 10 gives (9 /
            // 8 + 1) * 8 + 1 = 17.
            stream_col_ = ((stream_col_ - 1) / 8 + 1) * 8 + 1;
            return;
        case 11:
        case 12:
            standard_output_.write(std::string_view(&as_char, 1));
            stream_col_ = 1;
            return;
        default:
            standard_output_.write(std::string_view(&as_char, 1));
            ++stream_col_;
            return;
    }
}

void ScreenState::write_char(std::uint8_t byte) {
    if (mode_ == OutputMode::stream) {
        activate();
        stream_write_char(byte);
    } else {
        screen_write_char(byte);
    }
}

void ScreenState::write_text(std::string_view text) {
    if (mode_ == OutputMode::stream) {
        // One write for the whole text when nothing in it needs translating.
        activate();
        // These are the bytes stream_write_char drops, translates or counts differently. Any other
        // byte takes one column, so adding the size below gives the same stream_col_ as writing
        // byte by byte.
        const bool plain = std::none_of(text.begin(), text.end(), [](char c) {
            auto b = static_cast<std::uint8_t>(c);
            return b == 0 || (b >= 9 && b <= 13);
        });
        if (plain) {
            standard_output_.write(text);
            stream_col_ += static_cast<int>(text.size());
            return;
        }
    }
    for (char c : text)
        write_char(static_cast<std::uint8_t>(c));
}

void ScreenState::new_line() {
    if (mode_ == OutputMode::stream) {
        activate();
        stream_write_char(13);
    } else {
        screen_new_line();
    }
}

// Moves the grid's position even in stream mode, where new_line would write to the redirected
// output instead.
void ScreenState::screen_new_line() {
    activate();
    new_line_action();
}

void ScreenState::print_text_line(std::string_view text) {
    activate();
    const int column = mode_ == OutputMode::stream ? stream_col_ : col_;
    const auto length = static_cast<long>(text.size());
    // Columns left on the line, counting the current one: at column 71 of 80 there are 10, so 10
    // bytes stay on the line and 11 start a new one. At column 1 long text is written as it is.
    const long room = width_ - (column - 1);
    if (column != 1 && (length >= 256 || length > room)) new_line();
    write_text(text);
    new_line();
}

void ScreenState::clear_screen() {
    activate();
    if (console_screen_ != nullptr) console_screen_->rows_leaving(frame());
    for (int row = 1; row <= viewport_bottom(); ++row)
        blank_row(row);
    // The loop above stops at the viewport, so the bottom line is rebuilt here with its labels in
    // the current attribute.
    redraw_bottom_line();
    row_ = 1;
    col_ = 1;
    cursor_ = CursorShape::hidden;
    ++clears_;
}

void ScreenState::set_colour(int foreground) {
    activate();
    // Checked before anything is stored, so a refused colour leaves the old one in force.
    if (foreground < 0 || foreground > 31) report_fatal_error(ErrorNumber::illegal_function_call);
    foreground_ = foreground;
    // Foregrounds 16 to 31 are 0 to 15 with the top bit set: foreground 20 on background 1 gives
    // 0x80 + 16 + 4 = 0x94.
    attribute_ = static_cast<std::uint8_t>((foreground_ >= 16 ? 0x80 : 0) + 16 * (background_ % 8) +
                                           foreground_ % 16);
}

void ScreenState::step_left() {
    activate();
    if (col_ > width_) {
        col_ = width_;
    } else if (col_ > 1) {
        --col_;
    } else if (row_ > 1) {
        --row_;
        col_ = width_;
    }
}

void ScreenState::set_cursor(CursorShape appearance) {
    activate();
    cursor_ = appearance;
}

void ScreenState::redraw_bottom_line() {
    activate();
    blank_row(height_);
    if (!label_bar_) return;
    // Fields of eight columns: the key's number, its (empty) label, one blank.
    for (int key = 1; key <= width_ / 8; ++key) {
        const std::string number = std::to_string(key);
        for (std::size_t i = 0; i < number.size(); ++i) {
            // Key 2 starts at column 9, and key 10 fills columns 73 and 74.
            cells_[index(height_, 8 * (key - 1) + 1 + static_cast<int>(i))] =
                Cell{static_cast<std::uint8_t>(number[i]), attribute_};
        }
    }
}

void ScreenState::set_label_bar(bool on) {
    label_bar_ = on;
    redraw_bottom_line();
}

// Unlike new_line_action, this never scrolls: on the viewport's last row only the column changes.
void ScreenState::skip_line() {
    activate();
    col_ = 1;
    if (row_ < viewport_bottom()) {
        ++row_;
    } else {
        row_ = viewport_bottom();
    }
}

void ScreenState::sync_position_from_console(Position console_cursor) {
    activate();
    row_ = std::clamp(console_cursor.row, 1, height_);
    col_ = std::clamp(console_cursor.col, 1, width_);
    cursor_ = CursorShape::hidden;
}

void ScreenState::put_cell(Position at, Cell cell) {
    activate();
    // A cell outside the screen is ignored, whereas fill_cells clips its rectangle and copy_cells
    // refuses one that does not fit entirely.
    if (at.row < 1 || at.row > height_ || at.col < 1 || at.col > width_) return;
    cells_[index(at.row, at.col)] = cell;
}

void ScreenState::fill_cells(Position first, Position last, Cell cell) {
    activate();
    const int left = std::max(first.col, 1);
    const int right = std::min(last.col, width_);
    if (left > right) return;
    for (int row = std::max(first.row, 1); row <= std::min(last.row, height_); ++row) {
        std::fill_n(cells_.begin() + static_cast<std::ptrdiff_t>(index(row, left)),
                    right - left + 1, cell);
    }
}

void ScreenState::copy_cells(Position to, Position from, int rows, int cols) {
    activate();
    auto fits = [&](Position p) {
        return p.row >= 1 && p.col >= 1 && p.row + rows - 1 <= height_ &&
               p.col + cols - 1 <= width_;
    };
    if (rows <= 0 || cols <= 0 || !fits(to) || !fits(from)) return;
    // Rows in the order that never overwrites a row still to be copied.
    const bool upward = to.row <= from.row;
    for (int i = 0; i < rows; ++i) {
        const int r = upward ? i : rows - 1 - i;
        const auto source =
            cells_.begin() + static_cast<std::ptrdiff_t>(index(from.row + r, from.col));
        const auto target = cells_.begin() + static_cast<std::ptrdiff_t>(index(to.row + r, to.col));
        // Within a row the direction matters too: when the target lies to the right of an
        // overlapping source, copying starts from the right end so that no cell is overwritten
        // before it is read.
        if (target <= source) {
            std::copy(source, source + cols, target);
        } else {
            std::copy_backward(source, source + cols, target + cols);
        }
    }
}

void ScreenState::scroll_whole_screen(std::uint8_t blank_attribute) {
    activate();
    // The viewport's scroll, which the display can replay, then the bottom line joins in.
    scroll_viewport(blank_attribute);
    const auto bottom = cells_.begin() + static_cast<std::ptrdiff_t>(index(height_, 1));
    // The bottom line moves into the row above it, and only then is its old place blanked.
    std::copy(bottom, bottom + width_, bottom - width_);
    blank_row(height_, blank_attribute);
}

void ScreenState::place_cursor(Position at) {
    activate();
    row_ = std::clamp(at.row, 1, height_);
    col_ = std::clamp(at.col, 1, width_);
}

void ScreenState::restore_console() {
    // A screen that was never used is left as it was found.
    if (!activated_) return;
    label_bar_ = false;
    redraw_bottom_line();
    cursor_ = start_cursor_;
    present();
}

void ScreenState::bell() {
    if (mode_ == OutputMode::screen) {
        if (console_screen_ != nullptr) console_screen_->bell();
    } else {
        standard_output_.write("\a");
    }
}

void ScreenState::present() {
    if (console_screen_ != nullptr && activated_) console_screen_->present(frame());
}

terminal::Frame ScreenState::frame() const {
    terminal::Frame f;
    f.width = width_;
    f.height = height_;
    f.cells = cells_;
    f.cursor_row = row_;
    // While a wrap is waiting, col_ is width_ + 1; the display is given the last column instead.
    f.cursor_col = std::min(col_, width_);
    f.cursor = cursor_;
    f.attribute = attribute_;
    f.scrolls = scrolls_;
    f.clears = clears_;
    return f;
}

}  // namespace console
