/*
 * Runs a renderer's bytes through a small escape parser into two libvterm instances. One holds the
 * screen and cursor that the accessors read, and the other reports glyphs, moves and erases
 * through callbacks that keep plain_ up to date. Both need the same bytes and the same size, or
 * plain_ would no longer match the cells on the screen.
 */
#include "tests/unit/terminal/checking_terminal.hpp"

#include <string>

#include "terminal/code_page_437.hpp"

namespace terminal {

CheckingTerminal::CheckingTerminal(TerminalKind kind, platform::TerminalSize size)
    : kind_(kind),
      size_(size),
      screen_vt_(vterm_new(size.rows, size.cols), vterm_free),
      mask_vt_(vterm_new(size.rows, size.cols), vterm_free),
      plain_(static_cast<std::size_t>(size.rows * size.cols), true) {
    // Code page 437 glyphs are passed on as UTF-8, so both instances must decode it.
    for (VTerm* vt : {screen_vt_.get(), mask_vt_.get()})
        vterm_set_utf8(vt, 1);
    VTermScreen* screen = vterm_obtain_screen(screen_vt_.get());
    vterm_screen_reset(screen, 1);
    vterm_state_set_bold_highbright(vterm_obtain_state(screen_vt_.get()), 1);

    mask_callbacks_.putglyph = &CheckingTerminal::on_putglyph;
    mask_callbacks_.moverect = &CheckingTerminal::on_moverect;
    mask_callbacks_.erase = &CheckingTerminal::on_erase;
    VTermState* mask_state = vterm_obtain_state(mask_vt_.get());
    // libvterm keeps both pointers, so the callbacks are a member and the object must stay where
    // it is.
    vterm_state_set_callbacks(mask_state, &mask_callbacks_, this);
    vterm_state_reset(mask_state, 1);
}

CheckingTerminal::~CheckingTerminal() = default;

// The end row and end column are exclusive, as in libvterm's rectangles.
void CheckingTerminal::mark(VTermRect rect, bool value) {
    for (int row = rect.start_row; row < rect.end_row; ++row) {
        for (int col = rect.start_col; col < rect.end_col; ++col)
            plain_[static_cast<std::size_t>(row * size_.cols + col)] = value;
    }
}

// A glyph two cells wide at column 5 clears the mark on columns 5 and 6.
int CheckingTerminal::on_putglyph(VTermGlyphInfo* info, VTermPos pos, void* user) {
    auto* self = static_cast<CheckingTerminal*>(user);
    self->mark(VTermRect{pos.row, pos.row + 1, pos.col, pos.col + info->width}, false);
    return 1;
}

int CheckingTerminal::on_moverect(VTermRect dest, VTermRect src, void* user) {
    auto* self = static_cast<CheckingTerminal*>(user);
    // Source and destination overlap when the screen scrolls by a line, so the values are read
    // from a copy; reading plain_ itself could pick up cells already overwritten.
    const std::vector<bool> before = self->plain_;
    const int cols = self->size_.cols;
    for (int row = 0; row < dest.end_row - dest.start_row; ++row) {
        for (int col = 0; col < dest.end_col - dest.start_col; ++col) {
            self->plain_[static_cast<std::size_t>((dest.start_row + row) * cols + dest.start_col +
                                                  col)] =
                before[static_cast<std::size_t>((src.start_row + row) * cols + src.start_col +
                                                col)];
        }
    }
    return 1;
}

int CheckingTerminal::on_erase(VTermRect rect, int, void* user) {
    auto* self = static_cast<CheckingTerminal*>(user);
    // With background-colour erase the pen's background fills the cells, as libvterm shows.
    self->mark(rect, !self->kind_.erases_in_pen);
    return 1;
}

void CheckingTerminal::pass(std::string_view bytes) {
    vterm_input_write(screen_vt_.get(), bytes.data(), bytes.size());
    vterm_input_write(mask_vt_.get(), bytes.data(), bytes.size());
}

int CheckingTerminal::cursor_row() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(screen_vt_.get()), &pos);
    return pos.row + 1;
}

int CheckingTerminal::cursor_col() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(screen_vt_.get()), &pos);
    return pos.col + 1;
}

void CheckingTerminal::pass_glyph(std::uint8_t byte) {
    // Must be read before the glyph is passed. On 80 columns, a glyph written at column 79 moves
    // the cursor to 80, and one written at 80 leaves it there, so afterwards the two look alike.
    const bool last_column = cursor_col() == size_.cols;
    if (kind_.pc_ansi) {
        pass(utf8_glyph(byte));
    } else {
        // For this kind feed sends only 0x20 to 0x7E here, which is already valid UTF-8.
        pass(std::string_view(reinterpret_cast<const char*>(&byte), 1));
    }
    // libvterm holds a wrap pending at the last column; a PC-ANSI terminal is on the next line.
    if (kind_.pc_ansi && last_column) pass("\r\n");
}

// parse_ outlives the call, so a sequence may be cut across two feeds. Sequences are followed to
// their end so that their letters and digits are not taken for glyphs, which at the last column
// would add a line break.
void CheckingTerminal::feed(std::string_view bytes) {
    for (char c : bytes) {
        const auto byte = static_cast<std::uint8_t>(c);
        switch (parse_) {
            case Parse::text:
                if (byte == 0x1B) {
                    parse_ = Parse::escape;
                    pass(std::string_view(&c, 1));
                } else if (byte == '\n' && kind_.crlf_link) {
                    pass("\r\n");  // the link
                } else if (byte < 0x20 || byte == 0x7F || (byte >= 0x80 && !kind_.pc_ansi)) {
                    // Controls, and UTF-8 bytes, which libvterm reads as they are.
                    pass(std::string_view(&c, 1));
                } else {
                    pass_glyph(byte);
                }
                break;
            case Parse::escape:
                pass(std::string_view(&c, 1));
                if (byte == '[') {
                    parse_ = Parse::control_sequence;
                } else if (byte >= 0x30) {
                    // Bytes from 0x20 to 0x2F keep the state: ESC ( B ends at B, not at the
                    // bracket.
                    parse_ = Parse::text;
                }
                break;
            case Parse::control_sequence:
                pass(std::string_view(&c, 1));
                // Parameters lie below 0x40, so ESC [1;31m lasts until the m.
                if (byte >= 0x40 && byte <= 0x7E) parse_ = Parse::text;
                break;
        }
    }
}

void CheckingTerminal::resize(platform::TerminalSize size) {
    // Cells are copied by row and column because the index depends on the width: the second row
    // starts at 80 on 80 columns and at 100 on 100. Cells gained start as plain.
    std::vector<bool> resized(static_cast<std::size_t>(size.rows * size.cols), true);
    for (int row = 0; row < std::min(size.rows, size_.rows); ++row) {
        for (int col = 0; col < std::min(size.cols, size_.cols); ++col)
            resized[static_cast<std::size_t>(row * size.cols + col)] =
                plain_[static_cast<std::size_t>(row * size_.cols + col)];
    }
    // The grid and its size change before libvterm is told, so a callback made during
    // vterm_set_size indexes the new grid.
    plain_ = std::move(resized);
    size_ = size;
    vterm_set_size(screen_vt_.get(), size.rows, size.cols);
    vterm_set_size(mask_vt_.get(), size.rows, size.cols);
}

VTermScreenCell CheckingTerminal::cell(int row, int col) const {
    VTermScreenCell c{};
    vterm_screen_get_cell(vterm_obtain_screen(screen_vt_.get()), VTermPos{row - 1, col - 1}, &c);
    return c;
}

bool CheckingTerminal::plain(int row, int col) const {
    // Row 2, column 3 on 80 columns is index 82. Nothing checks the range, so both must lie within
    // the current size.
    return plain_[static_cast<std::size_t>((row - 1) * size_.cols + (col - 1))];
}

}  // namespace terminal
