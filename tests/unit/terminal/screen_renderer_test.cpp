/*
 * Checks a screen renderer in two ways: by comparing the bytes it sends with expected escape
 * sequences, and by playing those bytes into an emulated terminal whose cells are then compared
 * with the model. The tests work through a Rig: calls change the screen model, present() draws
 * what changed, and the captured bytes are taken. Output depends on what the terminal was sent
 * before, so a test first presents a starting screen and then judges the bytes of the next step.
 * Random sessions mix such steps with resizes and end with text sent by write_through, which has
 * to survive restore_console.
 */
#include "terminal/screen_renderer.hpp"

#include "tests/support/byte_sinks.hpp"

#include <gtest/gtest.h>
#include <vterm.h>

#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "console/screen_state.hpp"
#include "terminal/code_page_437.hpp"
#include "terminal/pc_colours.hpp"
#include "terminal/terminal_profile.hpp"
#include "tests/unit/terminal/checking_terminal.hpp"

namespace terminal {
namespace {

using Captured = test_support::CapturedBytes;

using test_support::NullSink;

// An encoding passed in wins. Without one the profile decides: a profile with raw_code_page, such
// as that of "ansi", gets code page bytes and the others get UTF-8.
RendererOptions options_for(std::string_view term, bool colour,
                            std::optional<GlyphEncoding> encoding) {
    RendererOptions options;
    // The options hold only this address, so the profile has to outlive every renderer built from
    // them.
    options.profile = &profile_for_term(term);
    options.encoding = encoding.value_or(options.profile->raw_code_page ? GlyphEncoding::code_page
                                                                        : GlyphEncoding::utf8);
    options.colour = colour;
    return options;
}

// A screen model drawn by a renderer into captured bytes.
struct Rig {
    // The size, rows first, is the terminal's alone. The model is built from a default ScreenSetup
    // whatever the terminal measures, which is how a test gets a terminal smaller or larger than
    // the model.
    explicit Rig(std::string_view term, platform::TerminalSize size = {25, 80}, bool colour = true,
                 std::optional<GlyphEncoding> encoding = std::nullopt)
        : renderer(options_for(term, colour, encoding), size, terminal),
          screen(console::ScreenSetup{}, &renderer, standard_output) {}

    // Taking the bytes empties the capture, so the next call returns only what was sent in
    // between. Bytes sent outside a present, as by write_through, come back here too unless they
    // are taken first.
    std::string present() {
        screen.present();
        return terminal.take();
    }

    // The order of these members matters: they are built from top to bottom, the renderer is given
    // the terminal, and the screen is given both the renderer and standard_output. Destruction
    // runs the other way, so the screen goes before what it refers to.
    Captured terminal;
    NullSink standard_output;
    ScreenRenderer renderer;
    console::ScreenState screen;
};

// A colour that is not a palette entry gives -1, which is no palette index, so an RGB colour
// cannot pass for an expected one.
int palette_index(const VTermColor& colour) {
    return VTERM_COLOR_IS_INDEXED(&colour) ? colour.indexed.idx : -1;
}

std::string where(const std::string& context, int row, int col) {
    return context + " at " + std::to_string(row) + "," + std::to_string(col);
}

// Every model cell the terminal shows has the model's glyph in the model's colours; a terminal
// smaller than the viewport says so on its last row instead of showing that row.
void expect_terminal_matches(const CheckingTerminal& terminal, const console::ScreenState& screen,
                             const TerminalProfile& profile, const std::string& context) {
    const platform::TerminalSize size = terminal.size();
    // One missing row is tolerated. With a model of 25 rows and 80 columns, a 24x80 terminal is
    // not too small and simply lacks row 25, while 23 rows or 79 columns bring up the notice.
    const bool too_small = size.cols < screen.width() || size.rows < screen.height() - 1;
    // The notice takes the last terminal row away from the model. For 20x60 this leaves 19 rows
    // and 60 columns to compare; for 30x70 it leaves min(29, 25) = 25 rows and 70 columns.
    const int rows = std::min(too_small ? size.rows - 1 : size.rows, screen.height());
    const int cols = std::min(size.cols, screen.width());
    // Rows below the model, down to the notice, show nothing.
    for (int row = screen.height() + 1; row < size.rows; ++row) {
        for (int col = 1; col <= size.cols; ++col) {
            // An emulator cell that holds no character reads as 0, so both 0 and a space count as
            // empty.
            const std::uint32_t c = terminal.cell(row, col).chars[0];
            ASSERT_TRUE(c == 0 || c == ' ') << where(context, row, col) << " is below the model";
        }
    }
    for (int row = 1; row <= rows; ++row) {
        for (int col = 1; col <= cols; ++col) {
            // The cell a PC-ANSI terminal cannot be given without scrolling.
            if (profile.wraps_at_last_column && row == size.rows && col == size.cols) continue;
            const Cell& want = screen.cell(row, col);
            const VTermScreenCell got = terminal.cell(row, col);
            // A cell can look blank and still be wrong: if it was erased in the terminal's default
            // colours, the model's background was never applied.
            ASSERT_FALSE(terminal.plain(row, col))
                << where(context, row, col) << " shows the terminal's own background";
            // The high four bits are the background in three bits with the blink bit above them,
            // so a blinking cell passes a value of 8 or more here.
            const int bg = ansi_colour_of_pc(want.attribute >> 4);
            ASSERT_EQ(palette_index(got.bg), bg) << where(context, row, col);
            // Nothing of a blank's foreground can be seen, so only its background is compared.
            // 0xA0 is the no-break space, which is what code page 437 has at 0xFF.
            if (is_blank_glyph(want.glyph)) {
                ASSERT_TRUE(got.chars[0] == 0 || got.chars[0] == ' ' || got.chars[0] == 0xA0)
                    << where(context, row, col);
                continue;
            }
            ASSERT_EQ(got.chars[0], glyph_code_point(want.glyph)) << where(context, row, col);
            // The low four bits are the foreground, where 8 means bright. PC light blue is 9: the
            // hue maps to ANSI blue, 4, and the bright half of the palette adds 8, giving index
            // 12.
            const int fg = want.attribute & 0x0F;
            ASSERT_EQ(palette_index(got.fg), ansi_colour_of_pc(fg) + (fg >= 8 ? 8 : 0))
                << where(context, row, col);
            ASSERT_EQ(got.attrs.blink != 0, (want.attribute & 0x80) != 0) << context;
        }
    }
    if (too_small) {
        std::string notice;
        for (int col = 1; col <= size.cols; ++col) {
            const std::uint32_t c = terminal.cell(size.rows, col).chars[0];
            notice += c == 0 ? ' ' : static_cast<char>(c);
        }
        // The text is cut to the width, less one column where writing the last cell of the last
        // row would scroll. It is 27 characters long, so the sessions below, at 60 columns or
        // more, see it whole.
        const std::string want =
            std::string("enlarge the window to 80x25")
                .substr(0, static_cast<std::size_t>(size.cols - (profile.wraps_at_last_column)));
        ASSERT_EQ(notice.substr(0, want.size()), want) << context;
    }
}

struct SessionCase {
    const char* term;
    TerminalKind kind;
    platform::TerminalSize size;
    // Each entry is used at most once and in order. A session may end before it has reached them
    // all.
    std::vector<platform::TerminalSize> resizes;  // taken one after another during the session
};

// Random writes, colours, line ends, clears, cursor steps and resizes, drawn after every few
// operations, must leave the terminal showing exactly the model; then text written past the model
// must stay where it was written.
void run_random_session(const SessionCase& session, unsigned seed) {
    const std::string context_base =
        std::string(session.term) + " " + std::to_string(session.size.rows) + "x" +
        std::to_string(session.size.cols) + " seed " + std::to_string(seed);
    Rig rig(session.term, session.size);
    const TerminalProfile& profile = profile_for_term(session.term);
    CheckingTerminal terminal(session.kind, session.size);
    // The standard fixes the output of mt19937, and pick uses a plain remainder instead of a
    // library distribution, so the seed printed with a failure replays the same session anywhere.
    // The argument of pick must be above zero.
    std::mt19937 random(seed);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    std::size_t next_resize = 0;
    rig.screen.clear_screen();
    for (int step = 0; step < 400; ++step) {
        const std::string context = context_base + " step " + std::to_string(step);
        // Values 7 to 10 fall to the default, so text is written in about four steps of eleven. A
        // clear comes up about once in 88 steps and a resize once in 220, which makes about two
        // resizes in 400 steps.
        switch (pick(11)) {
            case 0:
                rig.screen.set_colour(pick(32));
                break;
            case 1:
                rig.screen.new_line();
                break;
            case 2:
                rig.screen.step_left();
                break;
            case 3:
                if (pick(8) == 0) rig.screen.clear_screen();
                break;
            case 4:
                rig.screen.set_label_bar(pick(2) == 0);
                break;
            case 5:
                // Up to 99 characters, so some lines run past the 80th column of the model.
                rig.screen.print_text_line(std::string(static_cast<std::size_t>(pick(100)), 'x'));
                break;
            case 6:
                if (pick(20) == 0 && next_resize < session.resizes.size()) {
                    const platform::TerminalSize size = session.resizes[next_resize++];
                    // Emulator and renderer both need the new size before the next bytes are fed;
                    // otherwise output laid out for one size would be played on a terminal of
                    // another.
                    terminal.resize(size);
                    rig.renderer.resize(size);
                }
                break;
            default: {
                std::string text;
                for (int i = pick(12); i > 0; --i) {
                    // A third of the characters come from the upper half of the code page, 0x80 to
                    // 0xFF, and the rest from printable ASCII, 0x20 to 0x7E. Control characters
                    // are left out.
                    text += static_cast<char>(pick(3) == 0 ? 0x80 + pick(128) : 0x20 + pick(95));
                }
                rig.screen.write_text(text);
            }
        }
        rig.screen.set_cursor(pick(2) == 0 ? CursorShape::underline : CursorShape::hidden);
        // Only about one step in three is drawn, so a present often has to cover several changes
        // at once, such as a scroll followed by a clear.
        if (pick(3) == 0) {
            terminal.feed(rig.present());
            expect_terminal_matches(terminal, rig.screen, profile, context);
            // A failed ASSERT returns only from the helper it stands in, so the session has to
            // stop itself here.
            if (::testing::Test::HasFatalFailure()) return;
            if (rig.screen.cursor() != CursorShape::hidden) {
                const platform::TerminalSize size = terminal.size();
                const bool too_small =
                    size.cols < rig.screen.width() || size.rows < rig.screen.height() - 1;
                const int rows =
                    std::min(too_small ? size.rows - 1 : size.rows, rig.screen.height());
                // The model's cursor may stand where the terminal has no cell, and is then held at
                // the nearest edge. On 20x60 a cursor at row 23, column 75 is expected at row 19,
                // column 60. A hidden cursor is not compared.
                ASSERT_EQ(terminal.cursor_row(), std::min(rig.screen.frame().cursor_row, rows))
                    << context;
                ASSERT_EQ(terminal.cursor_col(), std::min(rig.screen.frame().cursor_col, size.cols))
                    << context;
            }
        }
    }

    // A report written past the model, and the end sequence after it.
    std::string report = "\r\n";
    // The loop runs down to and including 0, so the report has one to eight lines of 0 to 11
    // characters, some of them empty. On a low row this is enough to scroll the terminal.
    for (int line = pick(8); line >= 0; --line) {
        report += std::string(static_cast<std::size_t>(pick(12)), 'r') + "\r\n";
    }
    // One to three 'z' without a line end: the cursor stays just behind them, so the cell to its
    // left identifies the end of the report.
    report += std::string(static_cast<std::size_t>(1 + pick(3)), 'z');
    rig.screen.set_cursor(CursorShape::underline);
    rig.renderer.write_through(rig.screen.frame(), report);
    terminal.feed(rig.terminal.take());
    const int report_row = terminal.cursor_row();
    const int report_col = terminal.cursor_col();
    ASSERT_EQ(terminal.cell(report_row, report_col - 1).chars[0], static_cast<std::uint32_t>('z'))
        << context_base;
    // The model moves on after the report without knowing what the terminal shows. Whatever
    // restore_console then sends must neither move the final cursor nor wipe the report's end.
    rig.screen.skip_line();
    rig.screen.set_label_bar(pick(2) == 0);
    rig.screen.restore_console();
    terminal.feed(rig.terminal.take());
    EXPECT_EQ(terminal.cursor_row(), report_row) << context_base;
    EXPECT_EQ(terminal.cursor_col(), report_col) << context_base;
    // The model's bottom line is still the model's, and is drawn over a report that reached it.
    if (report_row != rig.screen.height()) {
        EXPECT_EQ(terminal.cell(report_row, report_col - 1).chars[0],
                  static_cast<std::uint32_t>('z'))
            << context_base;
    }
}

TEST(ScreenRenderer, RandomSessionsLookRightOnARealTerminal) {
    const TerminalKind xterm{};
    // An erase on this terminal leaves its own default colours, so a renderer relying on erasing
    // to paint the background would fail the plain-cell check.
    const TerminalKind gnu_screen{.erases_in_pen = false};
    const TerminalKind caller{.pc_ansi = true, .crlf_link = true};
    const std::vector<SessionCase> sessions{
        {"xterm-256color", xterm, {25, 80}, {}},
        {"linux", xterm, {25, 80}, {{30, 100}, {25, 80}}},
        {"xterm", xterm, {40, 120}, {{20, 60}, {24, 80}, {40, 120}}},  // larger, smaller, 80x24
        {"xterm", xterm, {20, 60}, {{30, 80}}},                        // smaller: what fits
        {"screen", gnu_screen, {25, 80}, {{30, 90}, {25, 80}}},
        {"ansi-bbs", caller, {25, 80}, {{30, 80}, {25, 80}}},
        {"ansi", caller, {30, 80}, {{20, 70}}},            // taller than the model
        {"xterm", xterm, {30, 70}, {{40, 60}, {26, 79}}},  // taller but narrower
    };
    for (unsigned seed = 1; seed <= 20; ++seed) {
        for (const SessionCase& session : sessions) {
            run_random_session(session, seed);
            // Stops at the first broken session; there are 160 of them, eight for each of 20
            // seeds.
            if (HasFatalFailure()) return;
        }
    }
}

TEST(ScreenRenderer, EchoOfATypedCharacterCostsItsGlyphOnly) {
    Rig rig("xterm-256color");
    rig.screen.clear_screen();
    rig.screen.set_colour(9);
    rig.screen.write_text("Handle: ");
    rig.screen.set_cursor(CursorShape::underline);
    // This leaves the terminal's cursor behind the prompt with colour 9 and the underline shape in
    // force. The echo then needs no move, colour or cursor sequence, and the comparison is exact
    // so that any extra byte shows.
    rig.present();
    rig.screen.screen_write_char('G');
    EXPECT_EQ(rig.present(), "G");
    rig.screen.screen_write_char(0x82);
    EXPECT_EQ(rig.present(), "\xc3\xa9") << "code page 437 0x82 is e acute";
}

TEST(ScreenRenderer, AScrollOnTheLastRowIsATerminalScroll) {
    Rig rig("xterm-256color");
    rig.screen.clear_screen();
    // The numbered lines fill rows 1 to 23, and "last" then goes on row 24.
    for (int row = 1; row < 24; ++row)
        rig.screen.print_text_line("line " + std::to_string(row));
    rig.present();
    rig.screen.print_text_line("last");
    rig.present();
    rig.screen.new_line();
    // A repaint would send the numbered lines again. A line feed within fewer than 16 bytes shows
    // that the terminal itself moved the rows up.
    const std::string bytes = rig.present();
    EXPECT_EQ(bytes.find("line"), std::string::npos) << "no repaint: " << bytes;
    EXPECT_LT(bytes.size(), 16u) << bytes;
    EXPECT_NE(bytes.find('\n'), std::string::npos);
}

TEST(ScreenRenderer, PcAnsiNeverWritesTheBottomRightCellAndScrollsTheWholeScreen) {
    Rig rig("ansi-bbs");
    rig.screen.clear_screen();
    rig.screen.set_label_bar(true);
    rig.present();
    // Places the model's cursor at the start of row 25, so the 80 characters reach the bottom
    // right cell. Sending the 80th would make this terminal scroll, so 79 arrive.
    rig.screen.sync_position_from_console({25, 1});
    rig.screen.write_text(std::string(80, '#'));
    const std::string bottom = rig.present();
    EXPECT_EQ(std::count(bottom.begin(), bottom.end(), '#'), 79) << bottom;
    EXPECT_EQ(bottom.find("\x1b[1;"), std::string::npos) << "no scroll region: " << bottom;
}

TEST(ScreenRenderer, ColoursFollowTheProfile) {
    struct Case {
        const char* term;
        bool colour;
        const char* light_blue;  // what set_colour(9) costs after the first screen
    };
    // Colour 9 is PC blue, 1, plus 8 for bright; ANSI numbers blue 4. One form is the bright code
    // 90 + 4 = 94, the other is bold with the normal code 30 + 4 = 34.
    for (const Case& c : {Case{"xterm", true, "\x1b[94m"}, Case{"linux", true, "\x1b[1;34m"},
                          Case{"ansi", true, "\x1b[1;34m"}, Case{"xterm", false, ""}}) {
        Rig rig(c.term, {25, 80}, c.colour);
        rig.screen.clear_screen();
        rig.screen.write_text("a");
        rig.present();
        rig.screen.set_colour(9);
        rig.screen.write_text("b");
        EXPECT_EQ(rig.present(), std::string(c.light_blue) + "b") << c.term;
    }
}

TEST(ScreenRenderer, ANewScreenAfterAClearIsOneErase) {
    Rig rig("xterm");
    rig.screen.clear_screen();
    rig.screen.print_text_line(std::string(70, '='));
    rig.present();
    rig.screen.clear_screen();
    rig.screen.print_text_line("new");
    const std::string bytes = rig.present();
    // A single erase removes the 70 '=' characters. Finding one in the output would mean that the
    // cleared row had been sent again.
    EXPECT_NE(bytes.find("\x1b[2J"), std::string::npos);
    EXPECT_EQ(bytes.find('='), std::string::npos);
}

TEST(ScreenRenderer, CursorAppearanceFollowsTheProfile) {
    struct Case {
        const char* term;
        const char* underline;
        const char* half_block;
        const char* reset;
    };
    for (const Case& c :
         {Case{"xterm", "\x1b[3 q", "\x1b[1 q", "\x1b[0 q"},
          Case{"linux", "\x1b[?2c", "\x1b[?4c", "\x1b[?0c"}, Case{"ansi", "", "", ""}}) {
        Rig rig(c.term);
        rig.screen.clear_screen();
        rig.screen.set_cursor(CursorShape::underline);
        const std::string first = rig.present();
        // Searching for an empty string succeeds at position 0 in any output, so the check is made
        // only when there is something to find.
        if (*c.underline != '\0') {
            EXPECT_NE(first.find(c.underline), std::string::npos) << c.term;
        }
        rig.screen.set_cursor(CursorShape::half_block);
        const std::string insert = rig.present();
        // An exact match: changing the shape of a visible cursor sends nothing but the shape
        // sequence.
        EXPECT_EQ(insert, c.half_block) << c.term;
        rig.screen.set_cursor(CursorShape::hidden);
        EXPECT_EQ(rig.present(), "\x1b[?25l");
        // Release has to undo what the session did to the cursor: it is hidden at this point, so
        // it is shown again and its shape reset.
        rig.renderer.release();
        const std::string released = rig.terminal.take();
        EXPECT_NE(released.find("\x1b[?25h"), std::string::npos);
        if (*c.reset != '\0') {
            EXPECT_NE(released.find(c.reset), std::string::npos) << c.term;
        }
    }
}

TEST(ScreenRenderer, TextWrittenThroughStaysOnTheTerminal) {
    Rig rig("xterm");
    CheckingTerminal emulator(TerminalKind{}, {25, 80});
    rig.screen.clear_screen();
    rig.screen.print_text_line("before");
    emulator.feed(rig.present());
    // "before" leaves the cursor on row 2. The leading line end moves it to row 3, where the
    // report is written, and the trailing one to row 4, column 1.
    rig.renderer.write_through(rig.screen.frame(), "\r\nReport line\r\n");
    emulator.feed(rig.terminal.take());
    // Two line ends went through, so the model steps down twice to stand on row 4 as well.
    rig.screen.skip_line();
    rig.screen.skip_line();
    rig.screen.restore_console();
    emulator.feed(rig.terminal.take());
    EXPECT_EQ(emulator.cell(3, 1).chars[0], static_cast<std::uint32_t>('R'));
    EXPECT_EQ(emulator.cursor_row(), 4);
    EXPECT_EQ(emulator.cursor_col(), 1);
}

// As the end writes its prompt and then a line end past the model, whose cursor stands at the
// start of the prompt's row: one CR LF, and the cursor where a terminal puts it.
TEST(ScreenRenderer, ALineEndAfterTextWrittenThroughIsOneCarriageReturn) {
    for (const std::string_view term : {"xterm", "ansi", "linux"}) {
        SCOPED_TRACE(term);
        Rig rig(term);
        rig.screen.clear_screen();
        rig.screen.write_text("*Break*");
        rig.present();
        rig.renderer.write_through(rig.screen.frame(), "\r\n");
        // Brings the model to the prompt's row but at column 1, while the prompt will leave the
        // terminal at column 32. A renderer that first went back to the model's column would send
        // CR before the CR LF, the "\r\r" looked for below.
        rig.screen.skip_line();
        rig.renderer.write_through(rig.screen.frame(), "Hit any key to return to system");
        rig.terminal.take();
        rig.renderer.write_through(rig.screen.frame(), "\r\n");
        const std::string bytes = rig.terminal.take();
        EXPECT_EQ(bytes.find("\r\r"), std::string::npos) << bytes;
        EXPECT_TRUE(bytes.ends_with("\r\n")) << bytes;
    }
}

// The first `length` characters of a row the emulator shows, as ASCII.
std::string shown_text(const CheckingTerminal& emulator, int row, int length) {
    std::string text;
    for (int col = 1; col <= length; ++col) {
        const std::uint32_t c = emulator.cell(row, col).chars[0];
        text += c == 0 ? ' ' : static_cast<char>(c);
    }
    return text;
}

// After a stop and continue (a resize to the same size) or a real resize, a terminal may have
// lost what was written past the model: the renderer draws that again as it kept it.
TEST(ScreenRenderer, TextWrittenThroughIsDrawnAgainAfterAResize) {
    Rig rig("xterm");
    rig.screen.clear_screen();
    rig.screen.print_text_line("before");
    rig.present();
    rig.renderer.write_through(rig.screen.frame(),
                               "\r\n*Break*\r\nHit any key to return to system");
    rig.terminal.take();
    // The size is unchanged, but the call still makes the renderer treat the terminal's contents
    // as lost.
    rig.renderer.resize({25, 80});
    const std::string again = rig.present();
    // A terminal whose screen the shell wrote over meanwhile.
    CheckingTerminal emulator(TerminalKind{}, {25, 80});
    // The shell's lines land on rows 2 and 3. Row 2 is empty in the model and row 3 held the text
    // written through, so both have to be replaced.
    emulator.feed("\x1b[2J\x1b[H\r\n[1]+  Stopped\r\nshell$ fg\r\n");
    emulator.feed(again);
    EXPECT_EQ(shown_text(emulator, 1, 6), "before");
    EXPECT_EQ(shown_text(emulator, 2, 12), std::string(12, ' ')) << "the shell's lines are gone";
    EXPECT_EQ(shown_text(emulator, 3, 7), "*Break*");
    EXPECT_EQ(shown_text(emulator, 4, 31), "Hit any key to return to system");
    EXPECT_EQ(emulator.cursor_row(), 4);
    // The prompt is 31 characters long, so the cursor belongs in column 32, behind it.
    EXPECT_EQ(emulator.cursor_col(), 32);
}

TEST(ScreenRenderer, AResizeDrawsEverythingAgain) {
    Rig rig("xterm");
    rig.screen.clear_screen();
    rig.screen.print_text_line("kept");
    rig.present();
    rig.renderer.resize({30, 100});
    const std::string bytes = rig.present();
    EXPECT_NE(bytes.find("\x1b[2J"), std::string::npos);
    EXPECT_NE(bytes.find("kept"), std::string::npos);
}

TEST(ScreenRenderer, WithoutBackgroundColourEraseBlanksAreWritten) {
    struct Case {
        const char* term;
        bool erases;
    };
    for (const Case& c : {Case{"xterm", true}, Case{"screen", false}}) {
        Rig rig(c.term);
        rig.screen.clear_screen();
        rig.screen.write_text("top");
        const std::string first = rig.present();
        // The erase leaves the terminal's own colours under GNU screen: every other cell of the
        // viewport gets a blank in the model's.
        const auto blanks = std::count(first.begin(), first.end(), ' ');
        if (c.erases) {
            EXPECT_LT(blanks, 5) << c.term;
        } else {
            // The 24 rows of 80 make 1920 cells, and "top" fills three of them, which leaves at
            // least 1917 blanks to write.
            EXPECT_GE(blanks, 24 * 80 - 3) << c.term;
        }
        rig.screen.print_text_line("");
        rig.screen.print_text_line(std::string(60, 'x'));
        rig.present();
        rig.screen.clear_screen();
        const std::string cleared = rig.present();
        EXPECT_NE(cleared.find("\x1b[2J"), std::string::npos) << c.term;
        // Both terminals get the erase, but only where it paints the background is that nearly
        // all. The other needs its blanks again and goes past 40 bytes.
        EXPECT_EQ(cleared.size() < 40, c.erases) << c.term << ": " << cleared.size() << " bytes";
    }
}

// A telnet link without binary mode may turn a line feed into CR LF, so towards PC-ANSI callers
// a line feed never carries the column down.
// A link or a board may pass a line feed on as CR LF: no profile moves down with one that is
// to keep the column.
TEST(ScreenRenderer, KeepsTheIndentOfTheNextLineOverALink) {
    struct Case {
        const char* term;
        const char* bytes;
    };
    // The cursor goes from row 1, column 5 to row 2, column 5, because the four spaces fall on
    // cells that are already blank. A line feed turned into CR LF would put "efgh" in column 1
    // instead.
    for (const Case& c : {Case{"xterm", "\x1b[Befgh"}, Case{"linux", "\x1b[Befgh"},
                          Case{"screen", "\x1b[2;5Hefgh"}, Case{"ansi-bbs", "\x1b[Befgh"}}) {
        Rig rig(c.term);
        rig.screen.clear_screen();
        rig.screen.write_text("abcd");
        rig.present();
        rig.screen.new_line();
        rig.screen.write_text("    efgh");
        EXPECT_EQ(rig.present(), c.bytes) << c.term;
    }
}

TEST(ScreenRenderer, AsciiGlyphsUseLineDrawingAndGiveItBack) {
    Rig rig("xterm", {25, 80}, true, GlyphEncoding::ascii);
    rig.screen.clear_screen();
    rig.screen.write_text("\xC9\xCD\xBB A\x82");
    const std::string bytes = rig.present();
    // The three box glyphs become l, q and k in the line-drawing set, and the blank is stepped
    // over with a cursor move. ASCII has to be back before "Ae", since an 'e' in that set is shown
    // as a symbol.
    EXPECT_NE(bytes.find("\x1b(0lqk\x1b[C\x1b(BAe"), std::string::npos) << bytes;
    EXPECT_NE(rig.renderer.reset_sequence().find("\x1b(B"), std::string::npos);
    // Ends the present with a box glyph, so the line-drawing set is still selected when release is
    // called.
    rig.screen.write_text("\xCD");
    rig.present();
    rig.renderer.release();
    EXPECT_NE(rig.terminal.take().find("\x1b(B"), std::string::npos)
        << "the line-drawing set is given back with the terminal";
}

TEST(ScreenRenderer, PlainAsciiGlyphsNeverTakeTheLineDrawingSet) {
    Rig rig("xterm", {25, 80}, true, GlyphEncoding::plain_ascii);
    rig.screen.clear_screen();
    rig.screen.write_text("\xC9\xCD\xBB A\x82");
    const std::string bytes = rig.present();
    // The same text as in the line-drawing test, with each box glyph replaced by its closest ASCII
    // character and the space sent as it is.
    EXPECT_NE(bytes.find("+=+ Ae"), std::string::npos) << bytes;
    EXPECT_EQ(bytes.find("\x1b(0"), std::string::npos) << bytes;
    // A set that was never selected needs no giving back, so the reset sequence leaves it out.
    EXPECT_EQ(rig.renderer.reset_sequence().find("\x1b(B"), std::string::npos);
}

}  // namespace
}  // namespace terminal
