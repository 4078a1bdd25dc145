/*
 * Checks how a TERM value is turned into a terminal profile, which type names count as known, and
 * what the profiles say about erasing, wrapping and encoding. It also checks the table that
 * replaces code page 437 glyphs with line-drawing or plain ASCII characters. The functions under
 * test are plain lookups with no shared state, so the cases can run in any order.
 */
#include "terminal/terminal_profile.hpp"

#include <gtest/gtest.h>

#include "terminal/ascii_glyphs.hpp"

namespace terminal {
namespace {

TEST(TerminalProfile, TermPicksTheProfile) {
    struct Case {
        const char* term;
        bool inside_tmux;
        const char* profile;
    };
    // A family name matches alone or when '-' or '.' follows, as in "linux-16color" and
    // "screen.xterm-256color". The "-bce" ending and the tmux flag each change what "screen" leads
    // to.
    const Case cases[] = {
        {"", false, "pc-ansi"},
        {"ansi", false, "pc-ansi"},
        {"ansi-bbs", false, "pc-ansi"},
        {"pcansi-25", false, "pc-ansi"},
        {"syncterm", false, "pc-ansi"},
        {"ansiterm", false, "xterm"},  // a prefix alone is another name
        {"dumb", false, "dumb"},
        {"emacs", false, "dumb"},
        {"linux", false, "linux"},
        {"linux-16color", false, "linux"},
        {"xterm-256color", false, "xterm"},
        {"tmux-256color", false, "xterm"},
        {"screen", false, "screen"},
        {"screen.xterm-256color", false, "screen"},
        {"screen-256color-bce", false, "screen-bce"},
        {"screen", true, "xterm"},  // tmux's own TERM: it erases in the pen and takes shapes
    };
    for (const Case& c : cases) {
        EXPECT_EQ(profile_for_term(c.term, c.inside_tmux).name, c.profile)
            << "TERM=" << c.term << (c.inside_tmux ? " in tmux" : "");
    }
}

// A caller's terminal type the table does not hold is taken for the xterm family only once the
// terminal has shown it has ANSI.
TEST(TerminalProfile, KnownTerminalTypes) {
    // Case does not matter: "XTERM-256COLOR" and "SyncTERM" are both known. "ansiterm" is not,
    // although profile_for_term still gives it the xterm profile.
    const std::pair<const char*, bool> cases[] = {
        {"XTERM-256COLOR", true}, {"ANSI", true},   {"DUMB", true},
        {"SyncTERM", true},       {"screen", true}, {"linux", true},
        {"rxvt-unicode", true},   {"VT100", false}, {"UNKNOWN", false},
        {"ansiterm", false},      {"", false},
    };
    for (const auto& [name, known] : cases)
        EXPECT_EQ(known_terminal_type(name), known) << name;
}

TEST(TerminalProfile, QuirksOfTheFamilies) {
    // The two screen profiles differ here: without this erase a renderer has to write blanks in
    // the model's colours.
    EXPECT_FALSE(profile_for_term("screen").background_colour_erase);
    EXPECT_TRUE(profile_for_term("screen-bce").background_colour_erase);
    EXPECT_TRUE(profile_for_term("xterm").background_colour_erase);
    const TerminalProfile& pc_ansi = profile_for_term("ansi");
    EXPECT_TRUE(pc_ansi.wraps_at_last_column);
    EXPECT_TRUE(pc_ansi.raw_code_page);
    EXPECT_TRUE(profile_for_term("dumb").teletype);
}

TEST(AsciiGlyphs, LineDrawingWhereTheTerminalHasItElseTheClosestAscii) {
    struct Case {
        std::uint8_t glyph;
        char with_line_drawing;
        bool graphic;
        char plain;
    };
    // Glyphs that share a line-drawing character can differ in plain ASCII: 0xCD and 0xC4 are both
    // 'q', but become '=' and '-'.
    const Case cases[] = {
        {0xC9, 'l', true, '+'},  {0xBB, 'k', true, '+'},  {0xC8, 'm', true, '+'},
        {0xBC, 'j', true, '+'},  {0xCD, 'q', true, '='},  {0xC4, 'q', true, '-'},
        {0xBA, 'x', true, '|'},  {0xB3, 'x', true, '|'},  {0xC5, 'n', true, '+'},
        {0xB1, 'a', true, ':'},  {0xF8, 'f', true, 'o'},  {0x82, 'e', false, 'e'},
        {0x9A, 'U', false, 'U'}, {0xDB, '#', false, '#'}, {'A', 'A', false, 'A'},
        {0xFF, ' ', false, ' '}, {0x00, ' ', false, ' '},
    };
    for (const Case& c : cases) {
        const AsciiGlyph with = ascii_glyph(c.glyph, true);
        // The conversion to int makes a failure print the glyph's number; a std::uint8_t would be
        // printed as a character.
        EXPECT_EQ(with.byte, c.with_line_drawing) << int{c.glyph};
        EXPECT_EQ(with.line_drawing, c.graphic) << int{c.glyph};
        const AsciiGlyph without = ascii_glyph(c.glyph, false);
        EXPECT_EQ(without.byte, c.plain) << int{c.glyph};
        EXPECT_FALSE(without.line_drawing);
    }
    // Runs through all 256 glyphs, so the plain form can never send a control character or a byte
    // above 0x7E.
    for (int glyph = 0; glyph < 256; ++glyph) {
        const char byte = ascii_glyph(static_cast<std::uint8_t>(glyph), false).byte;
        EXPECT_TRUE(byte >= 0x20 && byte < 0x7F) << glyph << " is not printable ASCII";
    }
}

}  // namespace
}  // namespace terminal
