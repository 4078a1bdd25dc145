/*
 * Runs a command's output through libvterm and reports the effects as EmulatorEvents, in one-based
 * cells, code page 437 glyphs and sixteen-colour pens. feed converts the bytes with charset_,
 * write_as_pc_console picks out the sequences it handles itself, and write passes the rest through
 * guard_ to libvterm, which calls Callbacks before write returns. Answers libvterm gives on the
 * way gather in replies_, which feed and settle hand back. settle lets go of whatever an earlier
 * read left half finished in charset_ or held_.
 */
#include "terminal/terminal_emulator.hpp"

#include <vterm.h>

#include <utility>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>

#include "terminal/code_page_437.hpp"

namespace terminal {

namespace {

// Both colours must already be RGB, since the union's rgb fields are read directly. The largest
// result is 3 * 255 * 255 = 195075, well within an int.
int squared_distance(const VTermColor& a, const VTermColor& b) {
    const int red = a.rgb.red - b.rgb.red;
    const int green = a.rgb.green - b.rgb.green;
    const int blue = a.rgb.blue - b.rgb.blue;
    return red * red + green * green + blue * blue;
}

// A colour as one of the sixteen ANSI colours; -1 for the default one.
int ansi_colour(const VTermState* state, VTermColor colour, bool foreground) {
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour))
        return -1;
    // Indices 0 to 15 pass through unchanged; going by distance could pick another entry if two
    // palette colours were alike.
    if (VTERM_COLOR_IS_INDEXED(&colour) && colour.indexed.idx < 16) return colour.indexed.idx;
    // 256-colour and direct colours: the nearest of the sixteen.
    vterm_state_convert_color_to_rgb(state, &colour);
    int best = 7;
    int best_distance = std::numeric_limits<int>::max();
    for (int i = 0; i < 16; ++i) {
        VTermColor candidate;
        vterm_state_get_palette_color(state, i, &candidate);
        vterm_state_convert_color_to_rgb(state, &candidate);
        const int distance = squared_distance(colour, candidate);
        // The strict comparison lets the lowest index win a tie.
        if (distance < best_distance) {
            best = i;
            best_distance = distance;
        }
    }
    return best;
}

enum class PcReading { save_cursor, restore_cursor, clear_and_home };
struct PcSequence {
    std::string_view bytes;
    PcReading reading;
};
// No entry is the beginning of another, so the order of the table does not affect which one
// matches.
constexpr std::array<PcSequence, 3> kPcSequences{{
    {"\x1b[s", PcReading::save_cursor},
    {"\x1b[u", PcReading::restore_cursor},
    {"\x1b[2J", PcReading::clear_and_home},
}};

std::string cursor_placement(int row, int col) {
    return "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H";
}

// libvterm counts from zero and its ends are exclusive, so only the starts need adding to: rows 0
// to 25 become rows 1 to 25, both included.
CellRect cells_of(VTermRect rect) {
    return {rect.start_row + 1, rect.start_col + 1, rect.end_row, rect.end_col};
}

}  // namespace

// Freeing the VTerm also frees the state that state_ points to, so state_ is never freed by
// itself.
void TerminalEmulator::VTermDeleter::operator()(VTerm* vt) const {
    vterm_free(vt);
}

// libvterm's state callbacks, turned into events. Nothing reaches the events while muted: the
// reset at the start and the placing of the cursor are not the command's doing.
struct TerminalEmulator::Callbacks {
    static TerminalEmulator& self(void* user) { return *static_cast<TerminalEmulator*>(user); }

    static int putglyph(VTermGlyphInfo* info, VTermPos pos, void* user) {
        TerminalEmulator& e = self(user);
        if (e.muted_) return 1;
        // Only the first code point of a cell counts, so combining marks are dropped; a character
        // code page 437 lacks becomes a question mark.
        const char32_t code_point = info->chars[0] == 0 ? U' ' : info->chars[0];
        const std::uint8_t glyph = code_page_437_byte(code_point).value_or('?');
        e.events_.put_glyph(pos.row + 1, pos.col + 1, glyph);
        // A double-width character takes two cells; the glyph stands in the first.
        for (int extra = 1; extra < info->width && pos.col + 1 + extra <= e.cols_; ++extra)
            e.events_.put_glyph(pos.row + 1, pos.col + 1 + extra, ' ');
        return 1;
    }
    static int movecursor(VTermPos pos, VTermPos, int, void* user) {
        TerminalEmulator& e = self(user);
        if (!e.muted_) e.events_.move_cursor(pos.row + 1, pos.col + 1);
        return 1;
    }
    static int scrollrect(VTermRect rect, int downward, int rightward, void* user) {
        TerminalEmulator& e = self(user);
        // Returning 1 tells libvterm the scroll is done. Returning 0, as for a sideways one, makes
        // it fall back on moverect and erase.
        if (e.muted_) return 1;
        // Sideways scrolls are rare enough to come as moves and erases.
        if (rightward != 0) return 0;
        // A positive count moves the contents up, as a line feed on the bottom row does.
        e.events_.scroll_rows(cells_of(rect), downward);
        return 1;
    }
    static int moverect(VTermRect dest, VTermRect src, void* user) {
        TerminalEmulator& e = self(user);
        if (!e.muted_) e.events_.move_cells(cells_of(dest), cells_of(src));
        return 1;
    }
    static int erase(VTermRect rect, int, void* user) {
        TerminalEmulator& e = self(user);
        if (!e.muted_) e.events_.erase(cells_of(rect));
        return 1;
    }
    static int setpenattr(VTermAttr attr, VTermValue* val, void* user) {
        TerminalEmulator& e = self(user);
        if (e.muted_) return 1;
        switch (attr) {
            case VTERM_ATTR_BOLD:
                e.events_.set_pen(PenAttribute::bold, val->boolean ? 1 : 0);
                break;
            case VTERM_ATTR_BLINK:
                e.events_.set_pen(PenAttribute::blink, val->boolean ? 1 : 0);
                break;
            case VTERM_ATTR_REVERSE:
                e.events_.set_pen(PenAttribute::reverse, val->boolean ? 1 : 0);
                break;
            case VTERM_ATTR_FOREGROUND:
                e.events_.set_pen(PenAttribute::foreground,
                                  ansi_colour(e.state_, val->color, true));
                break;
            case VTERM_ATTR_BACKGROUND:
                e.events_.set_pen(PenAttribute::background,
                                  ansi_colour(e.state_, val->color, false));
                break;
            default:
                break;  // underline, italic, strike and fonts have no place in a PC attribute
        }
        return 1;
    }
    static int settermprop(VTermProp prop, VTermValue* val, void* user) {
        TerminalEmulator& e = self(user);
        if (!e.muted_ && prop == VTERM_PROP_CURSORVISIBLE) e.events_.show_cursor(val->boolean);
        return 1;
    }
    static int bell(void* user) {
        TerminalEmulator& e = self(user);
        if (!e.muted_) e.events_.bell();
        return 1;
    }
    static void output(const char* bytes, std::size_t length, void* user) {
        TerminalEmulator& e = self(user);
        // Answers to queries such as a cursor position report; they pile up until take_replies.
        if (!e.muted_) e.replies_.append(bytes, length);
    }

    static constexpr VTermStateCallbacks kState{
        .putglyph = putglyph,
        .movecursor = movecursor,
        .scrollrect = scrollrect,
        .moverect = moverect,
        .erase = erase,
        .initpen = nullptr,
        .setpenattr = setpenattr,
        .settermprop = settermprop,
        .bell = bell,
        .resize = nullptr,
        .setlineinfo = nullptr,
    };
};

// libvterm keeps this pointer for its callbacks, so the object must stay at one address. The
// callbacks are in place before the reset, and muting ends only after it, so the reset reports
// nothing.
TerminalEmulator::TerminalEmulator(int rows, int cols, EmulatorEvents& events)
    : vt_(vterm_new(rows, cols)), events_(events), rows_(rows), cols_(cols) {
    vterm_set_utf8(vt_.get(), 1);
    vterm_output_set_callback(vt_.get(), &Callbacks::output, this);
    state_ = vterm_obtain_state(vt_.get());
    vterm_state_set_callbacks(state_, &Callbacks::kState, this);
    vterm_state_reset(state_, 1);
    muted_ = false;
}

TerminalEmulator::~TerminalEmulator() = default;

// Takes a one-based position and pulls it onto the screen. With 80 columns, col 81 means the last
// column is already filled: the cursor goes to column 80 and a space is written there, which
// leaves the wrap pending. Being muted, that space does not reach the events.
void TerminalEmulator::start_at(int row, int col) {
    muted_ = true;
    std::string place = cursor_placement(std::clamp(row, 1, rows_), std::clamp(col, 1, cols_));
    // A glyph in the last column leaves the emulator waiting to wrap, like the screen.
    if (col > cols_) place += ' ';
    write(place);
    muted_ = false;
}

void TerminalEmulator::write(std::string_view utf8) {
    guarded_.clear();
    guard_.filter(utf8, guarded_);
    // libvterm maps ASCII through a designated character set (DEC line drawing after ESC ( 0)
    // only at the start of a write's text: after a UTF-8 character in the same write it shows the
    // letters themselves. Each run of ASCII after a UTF-8 character starts a write of its own, so
    // the glyphs do not depend on where the reads ended.
    std::size_t start = 0;
    // Starts at 1 because each byte is compared with the one before it. The bytes 61 C3 A9 71 go
    // out as two writes, 61 C3 A9 and then 71.
    for (std::size_t i = 1; i < guarded_.size(); ++i) {
        const bool after_utf8 = (static_cast<std::uint8_t>(guarded_[i - 1]) & 0x80) != 0;
        if (after_utf8 && (static_cast<std::uint8_t>(guarded_[i]) & 0x80) == 0) {
            vterm_input_write(vt_.get(), guarded_.data() + start, i - start);
            start = i;
        }
    }
    if (start < guarded_.size()) {
        vterm_input_write(vt_.get(), guarded_.data() + start, guarded_.size() - start);
    }
}

// Leaves replies_ empty, so each answer is handed out once.
std::string TerminalEmulator::take_replies() {
    return std::exchange(replies_, {});
}

// Text between the table's sequences goes to write in one piece, from written up to i. If a read
// ends in "ab" ESC "[", "ab" is written and ESC "[" is held; a next read of "sX" then completes
// the save, and X is written after it.
void TerminalEmulator::write_as_pc_console(std::string_view utf8) {
    const std::string text = std::exchange(held_, {}) + std::string(utf8);
    const std::string_view all(text);
    std::size_t written = 0;
    std::size_t i = 0;
    while ((i = all.find('\x1b', i)) != std::string_view::npos) {
        const std::string_view rest = all.substr(i);
        const PcSequence* found = nullptr;
        for (const PcSequence& sequence : kPcSequences) {
            if (rest.starts_with(sequence.bytes)) {
                found = &sequence;
                break;
            }
            // This holds only when the text ends partway through a sequence, because rest runs to
            // the end of the text.
            if (sequence.bytes.starts_with(rest)) {
                write(all.substr(written, i - written));
                held_ = rest;  // the read ended inside it
                return;
            }
        }
        if (found == nullptr) {
            // Some other escape sequence: it stays in the pending run and reaches libvterm with
            // the text around it.
            ++i;
            continue;
        }
        // The text before the sequence must go first, since it moves the cursor that is about to
        // be saved or replaced.
        write(all.substr(written, i - written));
        switch (found->reading) {
            case PcReading::save_cursor:
                saved_row_ = cursor_row();
                saved_col_ = cursor_col();
                break;
            case PcReading::restore_cursor:
                write(cursor_placement(saved_row_, saved_col_));
                break;
            case PcReading::clear_and_home:
                // ESC [2J alone clears but leaves the cursor where it is, so the move home is
                // added.
                write("\x1b[2J\x1b[H");
                break;
        }
        i += found->bytes.size();
        written = i;
    }
    write(all.substr(written));
}

std::string TerminalEmulator::feed(std::string_view bytes) {
    write_as_pc_console(charset_.to_utf8(bytes));
    return take_replies();
}

std::string TerminalEmulator::settle() {
    write_as_pc_console(charset_.settle());
    // Uses write directly, because write_as_pc_console would hold the same unfinished sequence
    // again.
    write(std::exchange(held_, {}));
    return take_replies();
}

// Reads the position from libvterm, which counts from zero, so it reflects everything written so
// far, muted or not.
int TerminalEmulator::cursor_row() const {
    VTermPos pos;
    vterm_state_get_cursorpos(state_, &pos);
    return pos.row + 1;
}

int TerminalEmulator::cursor_col() const {
    VTermPos pos;
    vterm_state_get_cursorpos(state_, &pos);
    return pos.col + 1;
}

}  // namespace terminal
