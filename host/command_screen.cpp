/*
 * Feeds a command's output to a terminal emulator and turns what the emulator reports back into
 * operations on the console screen. The emulator gets this object at construction and calls the
 * private overrides. Pen changes only update fields; attribute() packs them when cells are
 * written, so a new colour leaves earlier cells alone. Both pause and finish settle the emulator
 * first, so held-back output is in before the screen is presented or the cursor read.
 */
#include "host/command_screen.hpp"

#include "terminal/pc_colours.hpp"

namespace host {

namespace {

constexpr int kLightGrey = 7;

}  // namespace

// Splits the screen's current attribute into pen parts: 0x1E gives colour 6, bold, background 1
// and no blink.
CommandScreen::CommandScreen(console::ScreenState& screen)
    : screen_(screen),
      colour_(screen.attribute() & 0x07),
      bold_((screen.attribute() & 0x08) != 0),
      bright_(false),
      background_((screen.attribute() >> 4) & 0x07),
      blink_((screen.attribute() & 0x80) != 0),
      emulator_(screen.height(), screen.width(), *this) {
    const console::Position start = screen.position();
    emulator_.start_at(start.row, start.col);
}

std::string CommandScreen::output(std::string_view bytes) {
    return emulator_.feed(bytes);
}

void CommandScreen::pause() {
    emulator_.settle();
    screen_.present();
}

console::Position CommandScreen::finish() {
    emulator_.settle();
    return {emulator_.cursor_row(), emulator_.cursor_col()};
}

std::uint8_t CommandScreen::attribute() const {
    int foreground = colour_ | (bold_ || bright_ ? 0x08 : 0);
    int background = background_;
    // Reverse swaps the three-bit colours, while the bright bit stays with the foreground because
    // bit 7 means blink. Bold light grey on black, 0x0F, becomes 0x78.
    if (reverse_) {
        const int swapped = (foreground & 0x08) | background;
        background = foreground & 0x07;
        foreground = swapped;
    }
    return static_cast<std::uint8_t>((blink_ ? 0x80 : 0) | background << 4 | foreground);
}

void CommandScreen::put_glyph(int row, int col, std::uint8_t glyph) {
    screen_.put_cell({row, col}, console::Cell{glyph, attribute()});
}

void CommandScreen::move_cursor(int row, int col) {
    screen_.place_cursor({row, col});
}

void CommandScreen::show_cursor(bool visible) {
    screen_.set_cursor(visible ? console::CursorShape::underline : console::CursorShape::hidden);
}

void CommandScreen::scroll_rows(const terminal::CellRect& rect, int count) {
    const int rows = rect.bottom - rect.top + 1;
    const int cols = rect.right - rect.left + 1;
    const console::Cell blank{' ', attribute()};
    const bool whole_screen = rect == terminal::CellRect{1, 1, screen_.height(), screen_.width()};
    // Nothing survives such a scroll, and a copy would get a row count of zero or less.
    if (count >= rows || -count >= rows) {
        erase(rect);
    } else if (whole_screen && count > 0) {
        for (int i = 0; i < count; ++i)
            screen_.scroll_whole_screen(blank.attribute);
    } else if (count > 0) {
        // Rows 3 to 7 scrolled by 2: rows 5 to 7 are copied to 3 to 5, then 6 and 7 are blanked.
        // Source and target can overlap.
        screen_.copy_cells({rect.top, rect.left}, {rect.top + count, rect.left}, rows - count,
                           cols);
        screen_.fill_cells({rect.bottom - count + 1, rect.left}, {rect.bottom, rect.right}, blank);
    } else if (count < 0) {
        // Downwards by 2, the same rows: 3 to 5 go to 5 to 7, then 3 and 4 are blanked.
        screen_.copy_cells({rect.top - count, rect.left}, {rect.top, rect.left}, rows + count,
                           cols);
        screen_.fill_cells({rect.top, rect.left}, {rect.top - count - 1, rect.right}, blank);
    }
}

void CommandScreen::move_cells(const terminal::CellRect& to, const terminal::CellRect& from) {
    screen_.copy_cells({to.top, to.left}, {from.top, from.left}, from.bottom - from.top + 1,
                       from.right - from.left + 1);
}

void CommandScreen::erase(const terminal::CellRect& rect) {
    screen_.fill_cells({rect.top, rect.left}, {rect.bottom, rect.right},
                       console::Cell{' ', attribute()});
}

void CommandScreen::set_pen(terminal::PenAttribute attribute, int value) {
    switch (attribute) {
        case terminal::PenAttribute::bold:
            bold_ = value != 0;
            break;
        case terminal::PenAttribute::blink:
            blink_ = value != 0;
            break;
        case terminal::PenAttribute::reverse:
            reverse_ = value != 0;
            break;
        case terminal::PenAttribute::foreground:
            // The default colour is the reset's: light grey, as on a PC.
            colour_ = value < 0 ? kLightGrey : terminal::pc_colour_of_ansi(value);
            // Kept apart from bold_, so a later dark colour clears this brightness without undoing
            // bold.
            bright_ = value >= 8;
            break;
        case terminal::PenAttribute::background:
            // Eight backgrounds: bright ones (SGR 100-107) show as their dark halves.
            background_ = value < 0 ? 0 : terminal::pc_colour_of_ansi(value);
            break;
    }
}

void CommandScreen::bell() {
    screen_.bell();
}

}  // namespace host
