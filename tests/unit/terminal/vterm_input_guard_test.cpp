#include "terminal/vterm_input_guard.hpp"

#include <gtest/gtest.h>

#include <string>

namespace terminal {
namespace {

using namespace std::string_literals;

const std::string kCan = "\x18";

std::string repeated(char c, std::size_t times) {
    return std::string(times, c);
}

struct Case {
    std::string in;
    std::string out;
};

// Each case is filtered whole, byte by byte, and split in two at every point: the output must
// not depend on how the bytes arrive.
void expect_filters(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.in));
        EXPECT_EQ(VtermInputGuard().filter(c.in), c.out) << "whole";
        VtermInputGuard bytewise;
        std::string out;
        for (char b : c.in)
            bytewise.filter(std::string(1, b), out);
        EXPECT_EQ(out, c.out) << "byte by byte";
        for (std::size_t at = 1; at < c.in.size(); ++at) {
            VtermInputGuard split;
            std::string two = split.filter(c.in.substr(0, at));
            split.filter(c.in.substr(at), two);
            EXPECT_EQ(two, c.out) << "split at " << at;
        }
    }
}

TEST(VtermInputGuard, PassesWhatTheParserSurvivesUnchanged) {
    const std::string sixteen = "\x1b[" + repeated(';', 15) + "m";
    const std::string sub_parameters = "\x1b[38:2:" + repeated(':', 13) + "1m";
    expect_filters({
        {"plain text \xc3\xa9\xe2\x96\x88\r\n", "plain text \xc3\xa9\xe2\x96\x88\r\n"},
        {"\x1b[1;31mred\x1b[0m \x1b[2J\x1b[12;40H\x1b[?25l",
         "\x1b[1;31mred\x1b[0m \x1b[2J\x1b[12;40H\x1b[?25l"},
        {sixteen, sixteen},
        {sub_parameters, sub_parameters},
        {"\x1b(0q\x1b(B\x1b"
         "7\x1b"
         "8\x1b"
         "c",
         "\x1b(0q\x1b(B\x1b"
         "7\x1b"
         "8\x1b"
         "c"},
        // A string is not a CSI sequence, whatever it holds.
        {"\x1b]0;[" + repeated(';', 40) + "b\x07x", "\x1b]0;[" + repeated(';', 40) + "b\x07x"},
        // A C0 control inside a sequence acts at once; the sequence goes on around it.
        {"\x1b[1\n;2H", "\x1b\n[1;2H"},
        // Ended by a byte that is no final: the parser swallows the broken piece, so may we.
        {"\x1b[1\xc3x", "\x1b[1\xc3x"},
        {"\x1b[1;2\x18x", "\x1b\x18x"},  // cancelled
        {"\0\x7f"s, "\0\x7f"s},
    });
}

TEST(VtermInputGuard, DropsSequencesThatWouldHurtTheParser) {
    expect_filters({
        // More than 16 numbers or sub-numbers.
        {"a\x1b[" + repeated(';', 16) + "mb", "a\x1b" + kCan + "b"},
        {"a\x1b[" + repeated(';', 40) + "1mb", "a\x1b" + kCan + "b"},
        {"a\x1b[" + repeated(';', 16) + "99999999mb", "a\x1b" + kCan + "b"},
        {"\x1b[38" + repeated(':', 17) + "mx", "\x1b" + kCan + "x"},
        {"\x1b[?" + repeated(';', 20) + "hx", "\x1b" + kCan + "x"},
        {"\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17m", "\x1b" + kCan},
        // REP, with or without a count, before any character or after one.
        {"\x1b[b", "\x1b" + kCan},
        {"x\x1b[5bY", "x\x1b" + kCan + "Y"},
        {"\x1b[?1 b", "\x1b" + kCan},
        // An Esc inside a string ends it and may start a CSI sequence.
        {"\x1b]0;t\x1b[b", "\x1b]0;t\x1b" + kCan},
        // Intermediates of an escape do not stop Esc [ from starting a CSI sequence.
        {"\x1b([b", "\x1b(" + kCan},
        // Device control strings, however they end; a C0 control inside still acts.
        {"\x1bP$qx\x1b\\y", "\x1b" + kCan + "y"},
        {"\x1bP$q" + repeated(';', 40) + "\x07y", "\x1b" + kCan + "y"},
        {"\x1bP1\n2\x1b[1my", "\x1b" + kCan + "\n\x1b[1my"},
        {"\x1bPq\x1b\x1bPr\x18y", "\x1b" + kCan + "\x1b" + kCan + "\x18y"},
        // Held without limit no longer.
        {"\x1b[" + repeated('0', 300) + "mx", "\x1b" + kCan + "x"},
        // An Esc ends the sequence in the parser too; the next one is judged on its own.
        {"\x1b[" + repeated(';', 20) + "\x1b[1mx", "\x1b" + kCan + "\x1b[1mx"},
    });
}

// The parser's decoder overruns its buffer when a character cut short is followed by more text,
// so it is given whole characters only, and U+FFFD for each broken one.
TEST(VtermInputGuard, HandsOnTextAsWholeCharacters) {
    const std::string bad = "\xEF\xBF\xBD";
    expect_filters({
        {"caf\xc3\xa9 \xe2\x96\x88\xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x96\x88\xf0\x9f\x98\x80"},
        {"\xc3\nA", bad + "\nA"},
        {"\xe2\x96"
         "A\xc3\xc3\xa9",
         bad + "A" + bad + "\xc3\xa9"},
        {"\x80\xbf\xff\xc0\x80", bad + bad + bad + bad + bad},
        {"\xed\xa0\x80", bad + bad + bad},  // a surrogate
        {"a\xc2\x80\xc2\x93\xc2\x9f\xc2\xa0"
         "b",
         "a\xc2\xa0"
         "b"},  // C1 controls go
        // Marks that join the glyph before them go, whichever write they start; the letters
        // around them stay (U+033F, U+200B, U+1160 and U+E0100 go; U+0370 and U+2010 stay).
        {"x\xcc\xbf\xe2\x80\x8b\xe1\x85\xa0\xf3\xa0\x84\x80y\xcd\xb0\xe2\x80\x90",
         "xy\xcd\xb0\xe2\x80\x90"},
        {"\xc3\x1b[1m\xa9", bad + "\x1b[1m" + bad},
        {"\xc3\0\xa9"s, "\0\xc3\xa9"s},  // NUL and DEL are skipped, not text
        // Inside a sequence or a string such bytes are not text.
        {"\x1b]0;\xc3\x07\x1b[1\xc3", "\x1b]0;\xc3\x07\x1b[1\xc3"},
    });
}

TEST(VtermInputGuard, CapsNumbersBeyondAnyScreen) {
    expect_filters({
        {"\x1b[99999999999999999999999C", "\x1b[65535C"},
        {"\x1b[1;65536H\x1b[65535B", "\x1b[1;65535H\x1b[65535B"},
        {"\x1b[38;5;1234567m", "\x1b[38;5;65535m"},
    });
}

TEST(VtermInputGuard, HoldsASequenceOrACharacterUntilItsEnd) {
    VtermInputGuard guard;
    EXPECT_EQ(guard.filter("ab\x1b[1;3"), "ab\x1b");
    EXPECT_EQ(guard.filter("1"), "");
    EXPECT_EQ(guard.filter("mc\xe2"), "[1;31mc");
    EXPECT_EQ(guard.filter("\x96"), "");
    EXPECT_EQ(guard.filter("\x88"), "\xe2\x96\x88");
}

}  // namespace
}  // namespace terminal
