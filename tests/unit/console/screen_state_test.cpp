/*
 * Drives a ScreenState through sequences of operations and checks the cells, cursor position and
 * output bytes that result. Most behaviour sits in a table of cases: each builds a screen from a
 * setup, runs an action on it, optionally inspects the cells, and states the final position.
 * Separate tests cover what the table does not fit: a refused colour, stream output, the bell,
 * presenting and the choice of geometry. Rows and columns count from 1. In the 80 by 25 cases rows
 * 1 to 24 scroll as the viewport, while row 25 is the bottom line that holds the label bar.
 */
#include "console/screen_state.hpp"

#include "tests/support/byte_sinks.hpp"
#include "tests/support/fake_display.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "console/run_time_error.hpp"

namespace console {
namespace {

using RecordingSink = test_support::CapturedBytes;

using RecordingDisplay = test_support::FakeDisplay;

// Reads as many cells as the screen is wide, so the result keeps trailing blanks and must be
// compared with a full-width string.
std::string row_text(const ScreenState& s, int row) {
    std::string text;
    for (int col = 1; col <= s.width(); ++col)
        text += static_cast<char>(s.cell(row, col).glyph);
    return text;
}

// Resizing also cuts: a text longer than the width loses its tail instead of failing. A screen
// that is not 80 columns wide needs the width passed in.
std::string padded(std::string text, int width = 80) {
    text.resize(static_cast<std::size_t>(width), ' ');
    return text;
}

bool row_has_attribute(const ScreenState& s, int row, std::uint8_t attribute) {
    for (int col = 1; col <= s.width(); ++col) {
        if (s.cell(row, col).attribute != attribute) return false;
    }
    return true;
}

// Fills every viewport row with its number so scrolls can be followed.
void number_rows(ScreenState& s) {
    // Clearing homes the cursor, so the first number lands on row 1.
    s.clear_screen();
    for (int row = 1; row <= 24; ++row) {
        s.write_text("row" + std::to_string(row));
        // No line end follows row 24, because it would scroll "row1" away. The cursor is left at
        // row 24, column 6, just after "row24".
        if (row < 24) s.new_line();
    }
}

// One table row. The final position is compared in each case, so it must be given even where the
// cells do not matter.
struct ScreenCase {
    const char* name;
    ScreenSetup setup;
    std::function<void(ScreenState&)> act;
    // May be null when the position alone proves the case; the test body tests it before calling.
    std::function<void(const ScreenState&)> check;
    // Column 81 on an 80-column screen means a pending wrap: the last column is filled but the
    // cursor has not yet moved down.
    Position position;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name; without it
// a failure would dump the raw bytes of the struct.
void PrintTo(const ScreenCase& c, std::ostream* os) {
    *os << c.name;
}

class ScreenCases : public ::testing::TestWithParam<ScreenCase> {};

// The sink and the display are declared before the screen that receives them, so they are
// destroyed after it. The final check on the sink means a case built with streamed() that writes
// output would fail here.
TEST_P(ScreenCases, LeaveTheCellsAndPositionAsExpected) {
    const ScreenCase& c = GetParam();
    RecordingSink out;
    RecordingDisplay display;
    ScreenState screen(c.setup, &display, out);
    c.act(screen);
    if (c.check) c.check(screen);
    EXPECT_EQ(screen.position(), c.position);
    EXPECT_EQ(out.bytes, "") << "screen mode writes nothing to standard output";
}

const ScreenSetup kDefault{};

ScreenSetup starting_at(Position start) {
    ScreenSetup setup;
    setup.start = start;
    return setup;
}

ScreenSetup sized(int width, int height) {
    ScreenSetup setup;
    setup.geometry = {width, height};
    return setup;
}

ScreenSetup with_start_cursor(CursorShape shape) {
    ScreenSetup setup;
    setup.start_cursor = shape;
    return setup;
}

ScreenSetup streamed() {
    ScreenSetup setup;
    setup.mode = OutputMode::stream;
    return setup;
}

const ScreenCase kScreenCases[] = {
    {"clear_blanks_everything_grey_on_black",
     starting_at({7, 30}),
     [](ScreenState& s) {
         // Clearing first in colour 15 gives the cells another attribute, so the check for 0x07
         // proves that the second clear rewrites attributes as well as glyphs, down to row 25.
         s.set_colour(15);
         s.clear_screen();
         s.set_colour(7);
         s.clear_screen();
     },
     [](const ScreenState& s) {
         for (int row = 1; row <= 25; ++row) {
             EXPECT_EQ(row_text(s, row), padded(""));
             EXPECT_TRUE(row_has_attribute(s, row, 0x07));
         }
     },
     {1, 1}},
    {"colour_applies_to_later_writes_only",
     kDefault,
     [](ScreenState& s) {
         s.clear_screen();
         s.set_colour(9);
         s.print_text_line("Hi");
     },
     [](const ScreenState& s) {
         EXPECT_EQ(s.cell(1, 1).attribute, 0x09);
         EXPECT_EQ(s.cell(1, 2).attribute, 0x09);
         // The cell just past "Hi" keeps the attribute from the earlier clear: setting a colour
         // does not repaint, and neither does the line end.
         EXPECT_EQ(s.cell(1, 3).attribute, 0x07);
         EXPECT_EQ(s.cell(2, 1).attribute, 0x07);
     },
     {2, 1}},
    {"clear_after_colour_uses_the_new_attribute",
     kDefault,
     [](ScreenState& s) {
         s.clear_screen();
         s.set_colour(9);
         s.clear_screen();
     },
     [](const ScreenState& s) {
         for (int row = 1; row <= 25; ++row)
             EXPECT_TRUE(row_has_attribute(s, row, 0x09));
     },
     {1, 1}},
    {"blink_colours_set_bit_seven",
     kDefault,
     [](ScreenState& s) {
         s.clear_screen();
         // 25 is 16 + 9: the low part gives 0x09 and the 16 becomes bit seven, so the attribute is
         // 0x80 + 0x09 = 0x89.
         s.set_colour(25);
         s.write_char('x');
     },
     [](const ScreenState& s) { EXPECT_EQ(s.cell(1, 1).attribute, 0x89); },
     {1, 2}},
    {"empty_line_leaves_the_row_untouched",
     kDefault,
     [](ScreenState& s) {
         s.clear_screen();
         for (int i = 0; i < 4; ++i)
             s.new_line();
         s.print_text_line("");
     },
     [](const ScreenState& s) { EXPECT_EQ(row_text(s, 5), padded("")); },
     {6, 1}},
    {"a_full_row_then_one_line_end",
     kDefault,
     [](ScreenState& s) {
         s.clear_screen();
         // Eighty characters leave the cursor in the pending wrap at column 81. The line end uses
         // up that wrap, so the cursor ends on row 2 and no blank row appears.
         s.print_text_line(std::string(80, 'x'));
     },
     [](const ScreenState& s) {
         EXPECT_EQ(row_text(s, 1), std::string(80, 'x'));
         EXPECT_EQ(row_text(s, 2), padded(""));
     },
     {2, 1}},
    {"a_line_end_on_the_last_viewport_row_scrolls_it",
     kDefault,
     [](ScreenState& s) {
         number_rows(s);
         s.set_label_bar(true);
         s.set_colour(9);
         // The "!" joins "row24" at column 6, then the line end scrolls. The row that opens at 24
         // is filled with the current attribute, 0x09, not the one used by the earlier clear.
         s.print_text_line("!");
     },
     [](const ScreenState& s) {
         EXPECT_EQ(row_text(s, 1), padded("row2"));
         EXPECT_EQ(row_text(s, 23), padded("row24!"));
         EXPECT_EQ(row_text(s, 24), padded(""));
         EXPECT_TRUE(row_has_attribute(s, 24, 0x09));
         EXPECT_EQ(s.cell(25, 1).glyph, '1') << "the bottom line does not move";
     },
     {24, 1}},
    {"a_text_that_does_not_fit_starts_a_new_line",
     kDefault,
     [](ScreenState& s) {
         s.clear_screen();
         // The dots leave the cursor at column 75 with six columns free, so ten characters move to
         // row 2 as a whole instead of being split.
         s.write_text(std::string(74, '.'));
         s.print_text_line("0123456789");
     },
     [](const ScreenState& s) { EXPECT_EQ(row_text(s, 2), padded("0123456789")); },
     {3, 1}},
    {"a_text_that_fits_stays_on_the_line",
     kDefault,
     [](ScreenState& s) {
         s.clear_screen();
         s.write_text(std::string(74, '.'));
         // Six characters exactly fill columns 75 to 80, the largest text that still stays on this
         // row.
         s.print_text_line("012345");
     },
     [](const ScreenState& s) { EXPECT_EQ(row_text(s, 1), std::string(74, '.') + "012345"); },
     {2, 1}},
    {"a_long_text_wraps_and_ends_with_one_line_end",
     kDefault,
     [](ScreenState& s) {
         s.clear_screen();
         s.print_text_line(std::string(80, 'a') + "bc");
     },
     [](const ScreenState& s) {
         EXPECT_EQ(row_text(s, 1), std::string(80, 'a'));
         EXPECT_EQ(row_text(s, 2), padded("bc"));
     },
     {3, 1}},
    {"a_prompt_on_the_bottom_line_stays_there_when_the_viewport_scrolls",
     kDefault,
     [](ScreenState& s) {
         number_rows(s);
         // Places the cursor on the bottom line, outside the viewport. The prompt is written
         // there, and the following line end scrolls rows 1 to 24 and returns the cursor to row
         // 24.
         s.sync_position_from_console({25, 1});
         s.write_text("Prompt: ");
         s.new_line();
     },
     [](const ScreenState& s) {
         EXPECT_EQ(row_text(s, 25), padded("Prompt: "));
         EXPECT_EQ(row_text(s, 23), padded("row24"));
         EXPECT_EQ(row_text(s, 24), padded(""));
     },
     {24, 1}},
    {"tabs_and_the_backspace_glyph",
     kDefault,
     [](ScreenState& s) {
         s.clear_screen();
         // The tab goes from column 1 to column 9. Byte 8 is then stored there as a glyph and
         // advances the cursor to 10 instead of moving it back.
         s.write_char('\t');
         s.write_char(8);
     },
     [](const ScreenState& s) { EXPECT_EQ(s.cell(1, 9).glyph, 8); },
     {1, 10}},
    {"a_tab_late_on_the_row_ends_in_the_pending_wrap",
     kDefault,
     [](ScreenState& s) {
         s.clear_screen();
         // The cursor stands at column 73, so the next tab stop is 81, which is the pending wrap
         // and not yet row 2.
         s.write_text(std::string(72, '.'));
         s.write_char('\t');
     },
     [](const ScreenState& s) { EXPECT_TRUE(s.in_pending_wrap()); },
     {1, 81}},
    {"cursor_control_bytes_stay_inside_the_viewport",
     kDefault,
     [](ScreenState& s) {
         s.clear_screen();
         s.write_char(29);  // left at row 1, column 1: stays
         s.write_char(30);  // up on row 1: stays
         // Thirty steps down are more than the 23 needed, which shows that the cursor stops at row
         // 24 without entering the bottom line.
         for (int i = 0; i < 30; ++i)
             s.write_char(31);
         s.write_text(std::string(79, '.'));
         s.write_char(28);  // right at column 80 of the last row: stays
         s.write_char(28);
     },
     nullptr,
     {24, 80}},
    {"right_and_left_wrap_between_rows",
     kDefault,
     [](ScreenState& s) {
         s.clear_screen();
         // From column 80 the two steps right reach (2, 1) and (2, 2); the two steps left go back
         // through (2, 1) to (1, 80).
         s.write_text(std::string(79, '.'));
         s.write_char(28);
         s.write_char(28);
         s.write_char(29);
         s.write_char(29);
     },
     nullptr,
     {1, 80}},
    {"home_byte_keeps_the_cells",
     kDefault,
     [](ScreenState& s) {
         s.clear_screen();
         s.print_text_line("keep");
         s.write_char(11);
     },
     [](const ScreenState& s) { EXPECT_EQ(row_text(s, 1), padded("keep")); },
     {1, 1}},
    {"form_feed_clears",
     kDefault,
     [](ScreenState& s) {
         s.clear_screen();
         s.print_text_line("gone");
         s.write_char(12);
     },
     [](const ScreenState& s) { EXPECT_EQ(row_text(s, 1), padded("")); },
     {1, 1}},
    {"step_left_goes_to_the_row_above",
     kDefault,
     [](ScreenState& s) {
         s.clear_screen();
         s.new_line();
         s.step_left();
     },
     nullptr,
     {1, 80}},
    {"skip_line_never_scrolls",
     kDefault,
     [](ScreenState& s) {
         number_rows(s);
         // The first skip moves from column 6 to column 1 of row 24; the second has nowhere to go,
         // and "row1" still being on top shows that nothing scrolled.
         s.skip_line();
         s.skip_line();
     },
     [](const ScreenState& s) { EXPECT_EQ(row_text(s, 1), padded("row1")); },
     {24, 1}},
    {"start_on_the_bottom_line_scrolls_at_the_first_operation",
     starting_at({25, 10}),
     [](ScreenState& s) { s.write_text("x"); },
     nullptr,
     {24, 11}},
    {"label_bar_fields",
     kDefault,
     [](ScreenState& s) {
         s.clear_screen();
         s.set_label_bar(true);
     },
     [](const ScreenState& s) {
         EXPECT_EQ(
             row_text(s, 25),
             "1       2       3       4       5       6       7       8       9       10      ");
     },
     {1, 1}},
    {"label_bar_on_a_narrow_screen",
     sized(40, 25),
     [](ScreenState& s) {
         // The bar is switched on before the clear, the reverse of the previous case, so this also
         // shows that clearing leaves the labels in place. Fields are eight columns wide, hence
         // five of them in 40 columns.
         s.set_label_bar(true);
         s.clear_screen();
     },
     [](const ScreenState& s) {
         EXPECT_EQ(row_text(s, 25), "1       2       3       4       5       ");
     },
     {1, 1}},
    {"restore_blanks_the_bottom_line_and_shows_the_cursor",
     with_start_cursor(CursorShape::half_block),
     [](ScreenState& s) {
         s.clear_screen();
         s.set_label_bar(true);
         s.print_text_line("bye");
         s.restore_console();
     },
     [](const ScreenState& s) {
         EXPECT_EQ(row_text(s, 25), padded(""));
         EXPECT_FALSE(s.label_bar());
         EXPECT_EQ(s.cursor(), CursorShape::half_block);
     },
     {2, 1}},
};

INSTANTIATE_TEST_SUITE_P(ScreenState, ScreenCases, ::testing::ValuesIn(kScreenCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ScreenState, ColourAboveThirtyOneIsAnIllegalFunctionCall) {
    RecordingSink out;
    ScreenState screen(kDefault, nullptr, out);
    // Sets a colour other than the initial one, so the last check can tell a kept attribute from a
    // reset one.
    screen.set_colour(9);
    try {
        screen.set_colour(32);
        FAIL() << "no error raised";
    } catch (const console::RunTimeError& e) {
        EXPECT_EQ(e.number, 5);
    }
    EXPECT_EQ(screen.attribute(), 0x09) << "a refused colour changes nothing";
}

TEST(ScreenState, StreamModeWritesBytesAndKeepsTheConsoleScreen) {
    RecordingSink out;
    RecordingDisplay display;
    ScreenState screen(streamed(), &display, out);
    screen.clear_screen();
    screen.set_colour(9);
    screen.print_text_line("abc");
    // Tab and bytes 11 and 12 go out unchanged here, whereas in screen mode they move the cursor
    // or clear. Below, byte 0 writes nothing and a newline becomes CR LF.
    screen.write_text("x\ty\x0b\x0c");
    screen.write_char(0);
    screen.write_char(7);
    screen.write_char('\n');
    EXPECT_EQ(out.bytes, "abc\r\nx\ty\x0b\x0c\a\r\n");
    EXPECT_EQ(row_text(screen, 1), padded("")) << "nothing reaches the console's screen";
    EXPECT_EQ(screen.stream_column(), 1);

    // The screen_ calls reach the cells even in stream mode, and they start from (1, 1) because
    // the stream output did not move the screen position.
    screen.screen_write_char('r');
    screen.screen_new_line();
    EXPECT_EQ(screen.cell(1, 1).glyph, 'r');
    EXPECT_EQ(screen.position(), (Position{2, 1}));
}

TEST(ScreenState, StreamModeFitsLinesByTheStreamColumn) {
    RecordingSink out;
    ScreenState screen(streamed(), nullptr, out);
    screen.write_text(std::string(75, '.'));
    screen.write_char('\t');  // column 76 -> 81
    // At column 81 even one character does not fit, so a line end precedes "z". The 300 dashes
    // then start at column 1 and go out unbroken.
    screen.print_text_line("z");
    screen.write_text(std::string(300, '-'));
    EXPECT_EQ(out.bytes, std::string(75, '.') + "\t\r\nz\r\n" + std::string(300, '-'))
        << "no wrapping at the right edge, and a line that does not fit starts a new one";
}

TEST(ScreenState, BellGoesToTheConsoleOrTheStream) {
    RecordingSink out;
    RecordingDisplay display;
    ScreenState on_screen(kDefault, &display, out);
    on_screen.bell();
    // Byte 7 rings the same bell as the direct call and takes up no cell, so the position stays at
    // (1, 1).
    on_screen.write_char(7);
    EXPECT_EQ(display.bells, 2);
    EXPECT_EQ(on_screen.position(), (Position{1, 1}));

    ScreenState redirected(streamed(), &display, out);
    redirected.bell();
    EXPECT_EQ(out.bytes, "\a");
}

TEST(ScreenState, PresentsOnlyOnceActivated) {
    RecordingSink out;
    RecordingDisplay display;
    ScreenState screen(kDefault, &display, out);
    screen.present();
    screen.restore_console();
    EXPECT_EQ(display.presents, 0) << "nothing is drawn before the first operation";
    // The first operation activates the screen; the present and restore calls before it had no
    // effect on the display.
    screen.clear_screen();
    screen.present();
    EXPECT_EQ(display.presents, 1);
}

TEST(ScreenGeometry, FollowsTheConsoleSize) {
    EXPECT_EQ(geometry_for_console(80, 25).height, 25);
    EXPECT_EQ(geometry_for_console(40, 43).width, 40);
    EXPECT_EQ(geometry_for_console(132, 50).height, 50);
    // One row more than the accepted 132 by 50 makes both dimensions fall back to 80 by 25, not
    // just the height.
    EXPECT_EQ(geometry_for_console(132, 51).height, 25);
    EXPECT_EQ(geometry_for_console(132, 51).width, 80);
}

}  // namespace
}  // namespace console
