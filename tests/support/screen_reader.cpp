/*
 * Runs a program's output through libvterm and reads the result back cell by cell. A write goes to
 * the main emulator and, when bottom-right tracking is on, to a second one that serves only to set
 * a flag. Cursor shape, visibility, blink and the alternate screen arrive by callback during a
 * write and are kept as fields, while cells and the cursor position are asked of libvterm at each
 * call. Both emulators hold a raw pointer to the Impl, so it has to stay at one address while they
 * live.
 */
#include "tests/support/screen_reader.hpp"

#include <vterm.h>

#include <stdexcept>

namespace test_support {

// Picks the length by range and puts six bits in each trailing byte: U+20AC falls below 0x10000
// and becomes E2 82 AC. The range is not checked, so the caller must pass a valid code point.
void append_utf8(std::string& out, std::uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

namespace {

// The default flag is tested first because libvterm sets it beside an ordinary colour value. A
// direct RGB colour also gives -1, so a test cannot tell it from the default.
int palette_index(const VTermColor& colour, bool foreground) {
    const bool is_default =
        foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour);
    if (is_default || !VTERM_COLOR_IS_INDEXED(&colour)) return -1;
    return colour.indexed.idx;
}

// The right half of a wide glyph; libvterm marks it this way.
bool is_continuation(const VTermScreenCell& cell) {
    return cell.chars[0] == std::uint32_t(-1);
}

// The right-half marker must be ruled out first, or it would be encoded as a character. A cell can
// hold a base character with combining ones; the list ends at a zero or when the array is full,
// hence both loop conditions.
std::string cell_text(const VTermScreenCell& cell) {
    if (is_continuation(cell)) return "";
    if (cell.chars[0] == 0) return " ";
    std::string text;
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
        append_utf8(text, cell.chars[i]);
    }
    return text;
}

}  // namespace

struct ScreenReader::Impl {
    Options options;
    VTerm* vt = nullptr;
    VTermScreen* screen = nullptr;
    // libvterm keeps the address of this table rather than a copy, so it must live as long as the
    // emulator.
    VTermScreenCallbacks callbacks{};
    // A second emulator, state layer only, that reports where each glyph lands.
    VTerm* tracker = nullptr;
    VTermStateCallbacks tracking{};
    // Only ever set, so one glyph in the corner counts even if it is later erased, scrolled away
    // or followed by a resize.
    bool bottom_right_written = false;

    bool cursor_visible = true;
    bool cursor_blink = true;
    // libvterm numbers block, underline and bar 1, 2 and 3, the same as CursorShape, so the value
    // passes through unconverted.
    int cursor_shape = VTERM_PROP_CURSORSHAPE_BLOCK;
    bool alternate_screen = false;

    // Either pointer is still null if setup threw midway, and vterm_free does not accept null. The
    // screen belongs to vt and is freed with it.
    ~Impl() {
        if (vt) vterm_free(vt);
        if (tracker) vterm_free(tracker);
    }

    static int on_termprop(VTermProp prop, VTermValue* value, void* user) {
        auto* self = static_cast<Impl*>(user);
        switch (prop) {
            case VTERM_PROP_CURSORVISIBLE:
                self->cursor_visible = value->boolean;
                break;
            case VTERM_PROP_CURSORBLINK:
                self->cursor_blink = value->boolean;
                break;
            case VTERM_PROP_CURSORSHAPE:
                self->cursor_shape = value->number;
                break;
            case VTERM_PROP_ALTSCREEN:
                self->alternate_screen = value->boolean;
                break;
            default:
                break;
        }
        // Returning 1 lets the state layer keep the property as well.
        return 1;
    }

    // Runs inside vterm_input_write, so the test's handler is called before write() returns. The
    // tracker gets no such callback, which keeps each query from being answered twice.
    static void on_emulator_output(const char* bytes, size_t length, void* user) {
        auto* self = static_cast<Impl*>(user);
        if (self->options.answers) self->options.answers(std::string_view(bytes, length));
    }

    static int on_glyph(VTermGlyphInfo*, VTermPos pos, void* user) {
        auto* self = static_cast<Impl*>(user);
        // Positions here are 0-based: on a 25 by 80 screen the corner is row 24, column 79. The
        // size is read from the options each time, so the corner follows a resize.
        if (pos.row == self->options.rows - 1 && pos.col == self->options.cols - 1) {
            self->bottom_right_written = true;
        }
        return 1;
    }

    void make_emulator() {
        vt = vterm_new(options.rows, options.cols);
        if (!vt) throw std::runtime_error("screen reader: vterm_new failed");
        vterm_set_utf8(vt, 1);
        vterm_output_set_callback(vt, &Impl::on_emulator_output, this);
        screen = vterm_obtain_screen(vt);
        callbacks.settermprop = &Impl::on_termprop;
        // Set before the reset below, so the properties the reset reports reach the fields above.
        vterm_screen_set_callbacks(screen, &callbacks, this);
        // Without an alternate buffer libvterm refuses the switch and does not report it, and
        // alternate_screen would stay false.
        vterm_screen_enable_altscreen(screen, 1);
        vterm_screen_reset(screen, 1);
        // Colours are reported as sent; bold is its own attribute.
        vterm_state_set_bold_highbright(vterm_obtain_state(vt), 0);
    }

    void make_tracker() {
        tracker = vterm_new(options.rows, options.cols);
        if (!tracker) throw std::runtime_error("screen reader: vterm_new failed");
        vterm_set_utf8(tracker, 1);
        // The state layer calls some of these without looking whether they are set.
        tracking.putglyph = &Impl::on_glyph;
        // Returning 1 marks the event as handled. For scrollrect that also stops libvterm from
        // breaking the scroll into moves and erases.
        tracking.movecursor = [](VTermPos, VTermPos, int, void*) { return 1; };
        tracking.scrollrect = [](VTermRect, int, int, void*) { return 1; };
        tracking.moverect = [](VTermRect, VTermRect, void*) { return 1; };
        tracking.erase = [](VTermRect, int, void*) { return 1; };
        tracking.initpen = [](void*) { return 1; };
        tracking.setpenattr = [](VTermAttr, VTermValue*, void*) { return 1; };
        tracking.settermprop = [](VTermProp, VTermValue*, void*) { return 1; };
        tracking.bell = [](void*) { return 1; };
        tracking.resize = [](int, int, VTermPos*, void*) { return 1; };
        tracking.setlineinfo = [](int, const VTermLineInfo*, const VTermLineInfo*, void*) {
            return 1;
        };
        VTermState* state = vterm_obtain_state(tracker);
        vterm_state_set_callbacks(state, &tracking, this);
        vterm_state_reset(state, 1);
    }

    // Takes 1-based positions and hands libvterm 0-based ones, so 1,1 becomes 0,0. The bounds
    // check comes first so that a mistaken position fails the test with a clear message.
    VTermScreenCell screen_cell(int row, int col) const {
        if (row < 1 || row > options.rows || col < 1 || col > options.cols) {
            throw std::out_of_range("screen reader: cell " + std::to_string(row) + "," +
                                    std::to_string(col) + " is off the screen");
        }
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen, VTermPos{row - 1, col - 1}, &cell);
        return cell;
    }

    VTermPos cursor() const {
        VTermPos pos{};
        vterm_state_get_cursorpos(vterm_obtain_state(vt), &pos);
        return pos;
    }
};

ScreenReader::ScreenReader(Options options) : impl_(std::make_unique<Impl>()) {
    if (options.rows < 1 || options.cols < 1) {
        throw std::invalid_argument("screen reader: the terminal needs at least one cell");
    }
    // Must come before the emulators are made, as they take their size from it. From here on the
    // parameter is moved from, so the tracking flag is read from the stored copy.
    impl_->options = std::move(options);
    impl_->make_emulator();
    if (impl_->options.track_bottom_right) impl_->make_tracker();
}

// Defined here because unique_ptr needs the complete Impl to delete it.
ScreenReader::~ScreenReader() = default;

// An escape sequence may be split between calls, since libvterm keeps its parser state. Both
// emulators must get the same bytes, or the tracked corner would no longer match the screen.
void ScreenReader::write(std::string_view bytes) {
    vterm_input_write(impl_->vt, bytes.data(), bytes.size());
    if (impl_->tracker) vterm_input_write(impl_->tracker, bytes.data(), bytes.size());
}

void ScreenReader::resize(int rows, int cols) {
    if (rows < 1 || cols < 1) {
        throw std::invalid_argument("screen reader: the terminal needs at least one cell");
    }
    // The stored size bounds the cell checks and locates the tracked corner, so it has to change
    // together with both emulators.
    impl_->options.rows = rows;
    impl_->options.cols = cols;
    vterm_set_size(impl_->vt, rows, cols);
    if (impl_->tracker) vterm_set_size(impl_->tracker, rows, cols);
}

// A wide glyph adds its text once and nothing for its right half, so an offset in the string is
// not a column number.
std::string ScreenReader::row_text(int row) const {
    std::string text;
    for (int col = 1; col <= impl_->options.cols; ++col) {
        text += cell_text(impl_->screen_cell(row, col));
    }
    return text;
}

std::string ScreenReader::screen_text() const {
    std::string text;
    for (int row = 1; row <= impl_->options.rows; ++row) {
        if (row > 1) text += '\n';
        text += row_text(row);
    }
    return text;
}

CellView ScreenReader::cell(int row, int col) const {
    const VTermScreenCell cell = impl_->screen_cell(row, col);
    CellView view;
    view.text = cell_text(cell);
    view.fg = palette_index(cell.fg, true);
    view.bg = palette_index(cell.bg, false);
    view.bold = cell.attrs.bold != 0;
    view.blink = cell.attrs.blink != 0;
    return view;
}

int ScreenReader::rows() const {
    return impl_->options.rows;
}
int ScreenReader::cols() const {
    return impl_->options.cols;
}
int ScreenReader::cursor_row() const {
    return impl_->cursor().row + 1;
}
int ScreenReader::cursor_col() const {
    return impl_->cursor().col + 1;
}
bool ScreenReader::cursor_visible() const {
    return impl_->cursor_visible;
}
bool ScreenReader::cursor_blink() const {
    return impl_->cursor_blink;
}
int ScreenReader::cursor_shape() const {
    return impl_->cursor_shape;
}
bool ScreenReader::alternate_screen() const {
    return impl_->alternate_screen;
}
bool ScreenReader::wrote_bottom_right() const {
    return impl_->bottom_right_written;
}

}  // namespace test_support
