// A command's output as the screen takes it in: bytes in, cells, attributes and cursor out.

#include "host/command_screen.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/byte_sinks.hpp"
#include "tests/support/fake_display.hpp"

namespace host {
namespace {

using console::Position;
using console::ScreenSetup;
using console::ScreenState;

using test_support::NullSink;
using CountingDisplay = test_support::FakeDisplay;

// The glyph bytes of a row, trailing blanks cut.
std::string row_text(const ScreenState& s, int row) {
    // Columns count from 1, as in the screen's own positions.
    std::string text;
    for (int col = 1; col <= s.width(); ++col)
        text += static_cast<char>(s.cell(row, col).glyph);
    // On a row of blanks find_last_not_of gives npos, and npos + 1 is 0, so the whole text is
    // erased and the result is empty.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

struct Expected {
    Position at;
    // A code page 437 byte, whatever charset the command wrote: UTF-8 e-acute is expected as 0x82
    // and the smiling face as 0x01. A character the code page lacks becomes '?', and a
    // double-width one also takes a blank second column.
    std::uint8_t glyph;
    // The PC's attribute byte: bits 0 to 2 foreground, 3 bright, 4 to 6 background, 7 blink. The
    // PC numbers colours differently from the escape codes: 31 is red, 4 on the PC, so bold red is
    // 0x0C. Reversed, the red moves to the background and the bright bit stays, which gives 0x48.
    std::uint8_t attribute;
};

struct OutputCase {
    const char* name;
    std::function<void(ScreenState&)> before;  // the program's own output before the command
    // Each chunk is a separate call to output(), so a sequence or character split between two
    // chunks tests what is kept from one read to the next.
    std::vector<std::string> chunks;           // the command's output, as read
    std::vector<Expected> cells;
    Position cursor;  // where the command left it
};

// GoogleTest finds this by argument type and prints the name, not the bytes of the struct.
void PrintTo(const OutputCase& c, std::ostream* os) {
    *os << c.name;
}

// Leaves the output position at row 2, column 1 with colour 9, which is why most cases begin at
// {2, 1} with attribute 0x09.
void title_in_light_blue(ScreenState& s) {
    s.clear_screen();
    s.set_colour(9);
    s.print_text_line("Title");
}

// In the cursor case, B lands on 5,10 and leaves the cursor on column 11; two left puts C on 5,9,
// and one up puts D on 4,10. The position saved is 4,11, where E is written. Three down from 4,12
// puts F on 7,12, and the restore lets G overwrite E.
const OutputCase kOutputCases[] = {
    {"plain text shows in the screen's colours from the output position",
     title_in_light_blue,
     {"Join\r\nus!"},
     {{{2, 1}, 'J', 0x09}, {{2, 4}, 'n', 0x09}, {{3, 3}, '!', 0x09}, {{1, 1}, 'T', 0x09}},
     {3, 4}},
    {"a reset returns to light grey on black",
     title_in_light_blue,
     {"a\x1b[0mb\x1b[mc"},
     {{{2, 1}, 'a', 0x09}, {{2, 2}, 'b', 0x07}, {{2, 3}, 'c', 0x07}},
     {2, 4}},
    {"bold makes 30-37 bright; 90-97 are bright by themselves",
     title_in_light_blue,
     {"\x1b[0;1;31mR\x1b[0;33mY\x1b[1mY\x1b[0;93mB\x1b[22;34mb"},
     {{{2, 1}, 'R', 0x0C},
      {{2, 2}, 'Y', 0x06},
      {{2, 3}, 'Y', 0x0E},
      {{2, 4}, 'B', 0x0E},
      {{2, 5}, 'b', 0x01}},
     {2, 6}},
    {"a colour alone keeps the bright bit, as the PC's driver keeps it",
     title_in_light_blue,
     {"\x1b[32mg\x1b[22mg"},
     {{{2, 1}, 'g', 0x0A}, {{2, 2}, 'g', 0x02}},
     {2, 3}},
    {"backgrounds, blink and reverse",
     title_in_light_blue,
     {"\x1b[0;37;44mw\x1b[0;5;32mg\x1b[0;7mr\x1b[0;1;7;31mR\x1b[0;104mb"},
     {{{2, 1}, 'w', 0x17},
      {{2, 2}, 'g', 0x82},
      {{2, 3}, 'r', 0x70},
      {{2, 4}, 'R', 0x48},
      {{2, 5}, 'b', 0x17}},
     {2, 6}},
    {"cursor moves: absolute, relative, saved and restored",
     title_in_light_blue,
     {"A\x1b[5;10HB\x1b[2DC\x1b[AD\x1b[sE\x1b[3BF\x1b[uG\x1b[HH"},
     {{{2, 1}, 'A', 0x09},
      {{5, 10}, 'B', 0x09},
      {{5, 9}, 'C', 0x09},
      {{4, 10}, 'D', 0x09},
      {{4, 11}, 'G', 0x09},
      {{7, 12}, 'F', 0x09},
      {{1, 1}, 'H', 0x09}},
     {1, 2}},
    {"clearing the screen homes the cursor, as on a PC, split read and all",
     title_in_light_blue,
     {"\x1b[5;5HA\x1b[2", "JB"},
     {{{1, 1}, 'B', 0x09}, {{1, 2}, ' ', 0x09}, {{5, 5}, ' ', 0x09}},
     {1, 2}},
    {"erases blank with the pen's colours",
     [](ScreenState& s) {
         // The pen becomes 9 on blue, 0x19. Erasing from 2,4 to the end of the row leaves the
         // digits 012, and erasing up to 1,3 takes that column too and leaves "le" of Title.
         title_in_light_blue(s);
         s.print_text_line("0123456789");
     },
     {"\x1b[2;4H\x1b[44m\x1b[K\x1b[1;3H\x1b[1K"},
     {{{2, 3}, '2', 0x09},
      {{2, 4}, ' ', 0x19},
      {{2, 80}, ' ', 0x19},
      {{1, 1}, ' ', 0x19},
      {{1, 3}, ' ', 0x19},
      {{1, 4}, 'l', 0x09}},
     {1, 3}},
    {"a line feed on the last row scrolls the whole screen, bottom line too",
     [](ScreenState& s) {
         // The position is set directly to reach row 25, and then to column 7, just after the six
         // letters of "bottom". The scroll pushes Title off, so row 1 shows "second".
         title_in_light_blue(s);
         s.print_text_line("second");
         s.sync_position_from_console({25, 1});
         s.write_text("bottom");
         s.sync_position_from_console({25, 7});
     },
     {"\r\nnew"},
     {{{1, 1}, 's', 0x09}, {{24, 1}, 'b', 0x09}, {{25, 1}, 'n', 0x09}, {{25, 4}, ' ', 0x09}},
     {25, 4}},
    {"a scroll region scrolls only its rows",
     [](ScreenState& s) {
         // Rows 2 to 5 hold r2 to r5. A line feed on row 4, the region's last, moves r3 and r4 up,
         // loses r2 and blanks row 4; rows 1 and 5 stay. Resetting the region also homes the
         // cursor.
         title_in_light_blue(s);
         for (const char* line : {"r2", "r3", "r4", "r5"})
             s.print_text_line(line);
     },
     {"\x1b[2;4r\x1b[4;1H\n\x1b[r"},
     {{{1, 1}, 'T', 0x09},
      {{2, 2}, '3', 0x09},
      {{3, 2}, '4', 0x09},
      {{4, 1}, ' ', 0x09},
      {{5, 2}, '5', 0x09}},
     {1, 1}},
    {"code page 437 art keeps its bytes, even pairs that look like UTF-8",
     title_in_light_blue,
     {"\xC9\xCD\xBB\r\n\xCD\xBB", "\xDB\xB2\xB1\xB0"},
     {{{2, 1}, 0xC9, 0x09},
      {{2, 2}, 0xCD, 0x09},
      {{2, 3}, 0xBB, 0x09},
      {{3, 1}, 0xCD, 0x09},
      {{3, 2}, 0xBB, 0x09},
      {{3, 3}, 0xDB, 0x09},
      {{3, 6}, 0xB0, 0x09}},
     {3, 7}},
    {"UTF-8 output shows as the code page's glyphs, split reads and all",
     title_in_light_blue,
     {"Caf\xC3", "\xA9 \xE2\x95\x94\xE2\x98\xBA \xE4\xB8\xAD|"},
     {{{2, 4}, 0x82, 0x09},
      {{2, 6}, 0xC9, 0x09},
      {{2, 7}, 0x01, 0x09},
      {{2, 9}, '?', 0x09},
      {{2, 10}, ' ', 0x09},
      {{2, 11}, '|', 0x09}},
     {2, 12}},
    {"a read that ends inside a character after plain text keeps the character",
     title_in_light_blue,
     {"\xC3\xA9 ", "ab\xE2\x98", "\xBA|"},
     {{{2, 1}, 0x82, 0x09}, {{2, 3}, 'a', 0x09}, {{2, 5}, 0x01, 0x09}, {{2, 6}, '|', 0x09}},
     {2, 7}},
    {"line drawing letters show as lines after a UTF-8 character in the same read",
     title_in_light_blue,
     {"\x1b(0\xC3\xA9qx\x1b(Bq"},
     {{{2, 1}, 0x82, 0x09}, {{2, 2}, 0xC4, 0x09}, {{2, 3}, 0xB3, 0x09}, {{2, 4}, 'q', 0x09}},
     {2, 5}},
    {"the charset is decided once: UTF-8 first, later lone bytes are not code page",
     title_in_light_blue,
     {"\xC3\xA9 \xDB|"},
     {{{2, 1}, 0x82, 0x09}, {{2, 3}, '?', 0x09}, {{2, 4}, '|', 0x09}},
     {2, 5}},
    {"the charset is decided once: code page first, later UTF-8 is two bytes",
     title_in_light_blue,
     {"\xDB \xC3\xA9"},
     {{{2, 1}, 0xDB, 0x09}, {{2, 3}, 0xC3, 0x09}, {{2, 4}, 0xA9, 0x09}},
     {2, 5}},
    {"output starting in the pending wrap goes to the next row",
     [](ScreenState& s) {
         // Eighty characters fill row 1 and leave the wrap still to come; the command's first
         // character has to carry it out.
         s.clear_screen();
         s.write_text(std::string(80, '-'));
     },
     {"X"},
     {{{1, 80}, '-', 0x07}, {{2, 1}, 'X', 0x07}},
     {2, 2}},
};

// The instances are registered under "Cases/CommandOutput", so the plain tests below can use the
// suite name CommandOutput as well.
class CommandOutput : public ::testing::TestWithParam<OutputCase> {};

TEST_P(CommandOutput, IsWrittenIntoTheScreen) {
    const OutputCase& c = GetParam();
    NullSink out;
    CountingDisplay display;
    ScreenState screen(ScreenSetup{}, &display, out);
    // Has to run before the CommandScreen is made, which starts from the position and colours it
    // finds on the screen.
    c.before(screen);
    CommandScreen command(screen);
    // These cases ask the terminal nothing, so each call must return an empty reply.
    for (const std::string& chunk : c.chunks)
        EXPECT_EQ(command.output(chunk), "");
    EXPECT_EQ(command.finish(), c.cursor);
    for (const Expected& e : c.cells) {
        const terminal::Cell& cell = screen.cell(e.at.row, e.at.col);
        EXPECT_EQ(cell.glyph, e.glyph) << "row " << e.at.row << " col " << e.at.col;
        EXPECT_EQ(cell.attribute, e.attribute) << "row " << e.at.row << " col " << e.at.col;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CommandOutput, ::testing::ValuesIn(kOutputCases),
                         [](const auto& info) {
                             // GoogleTest takes only letters, digits and underscores in a test
                             // name, and the names must differ. Two cases that differ just in
                             // punctuation would clash.
                             std::string name;
                             // The cast matters: isalnum is undefined for a negative char.
                             for (const char* p = info.param.name; *p != '\0'; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

TEST(CommandOutput, AnswersTheCommandsQueriesAndShowsItselfWhenItPauses) {
    NullSink out;
    CountingDisplay display;
    ScreenState screen(ScreenSetup{}, &display, out);
    title_in_light_blue(screen);
    CommandScreen command(screen);
    // The reply to a cursor query is the return value, for the caller to pass to the command.
    // After "ab" on row 2 the cursor is on column 3.
    EXPECT_EQ(command.output("ab\x1b[6n"), "\x1b[2;3R");
    // Taken after the first output, so that the bell and the pause together must add exactly one
    // present.
    const int presents = display.presents;
    command.output("\a");
    command.pause();
    EXPECT_EQ(display.presents, presents + 1);
    EXPECT_EQ(display.bells, 1);
}

TEST(CommandOutput, AScrollingAdvertKeepsItsLastLinesAndCountsTheScrolls) {
    NullSink out;
    CountingDisplay display;
    ScreenState screen(ScreenSetup{}, &display, out);
    title_in_light_blue(screen);
    // The count is compared as a difference, so scrolls before the command do not matter.
    const std::uint64_t scrolls = screen.frame().scrolls;
    CommandScreen command(screen);
    for (int line = 1; line <= 30; ++line)
        command.output("Line " + std::to_string(line) + "\r\n");
    EXPECT_EQ(command.finish(), (Position{25, 1}));
    // 30 lines from row 2, a line feed after each: those after lines 24 to 30 scroll.
    EXPECT_EQ(screen.frame().scrolls - scrolls, 7u);
    EXPECT_EQ(row_text(screen, 1), "Line 7");
    EXPECT_EQ(row_text(screen, 24), "Line 30");
    EXPECT_EQ(row_text(screen, 25), "");
}

}  // namespace
}  // namespace host
