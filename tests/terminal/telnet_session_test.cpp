// The scripted telnet client itself, against small shell servers whose bytes are known.

#include "tests/terminal/telnet_session.hpp"

#include <gtest/gtest.h>

#include <string>

namespace terminal_test {
namespace {

// Runs `script` through /bin/sh and leaves the other options at their defaults, so a test sets
// only what it varies.
TelnetOptions server(const std::string& script) {
    TelnetOptions options;
    options.argv = {"/bin/sh", "-c", script};
    return options;
}

// od separates its bytes with blanks and line ends; dropping them leaves one run of hex digits to
// compare.
std::string without_blanks(std::string text) {
    std::erase_if(text, [](char c) { return c == ' ' || c == '\n' || c == '\r'; });
    return text;
}

TEST(TelnetSession, AnswersTheServersOptionsByItsScript) {
    // DO NAWS, DO TTYPE, WILL ECHO, SB TTYPE SEND, DO TIMING-MARK; then the 31 bytes of answers
    // come back to us as hex text.
    TelnetOptions options = server(
        "printf '\\377\\375\\037\\377\\375\\030\\377\\373\\001\\377\\372\\030\\001\\377\\360"
        "\\377\\375\\006'; dd bs=1 count=31 2>/dev/null | od -An -tx1 -v");
    options.terminal_type = "ANSI";
    // 132 is 0x84 and the default 25 rows are 0x19, hence 00 84 00 19 in the size report.
    options.cols = 132;
    TelnetSession session(options);
    ASSERT_EQ(session.wait_exit(), 0);
    EXPECT_EQ(without_blanks(session.data()),
              "fffb1f"
              "fffa1f00840019fff0"    // WILL NAWS, then the size: 132 x 25
              "fffb18"                // WILL TTYPE
              "fffd01"                // DO ECHO
              "fffa1800414e5349fff0"  // TTYPE IS ANSI
              "fffc06");              // WONT TIMING-MARK
    EXPECT_EQ(session.commands(),
              "\xff\xfd\x1f\xff\xfd\x18\xff\xfb\x01\xff\xfa\x18\x01\xff\xf0"
              "\xff\xfd\x06");
}

TEST(TelnetSession, RefusesWhatItHasNotBeenGiven) {
    TelnetOptions options = server(
        "printf '\\377\\375\\037\\377\\375\\030'; dd bs=1 count=6 2>/dev/null | od -An -tx1");
    // terminal_type stays unset too, so both requests are refused: two answers of three bytes, the
    // six that dd waits for.
    options.report_size = false;
    TelnetSession session(options);
    ASSERT_EQ(session.wait_exit(), 0);
    EXPECT_EQ(without_blanks(session.data()),
              "fffc1f"
              "fffc18");
}

TEST(TelnetSession, ShowsCodePageBytesAndTracksTheBottomRightCell) {
    TelnetSession session(server("printf 'a\\377\\377b\\315\\315\\033[25;79Hx'"));
    ASSERT_EQ(session.wait_exit(), 0);
    // A doubled 0xFF on the wire is one data byte. The literal breaks after \xff because the hex
    // escape would otherwise swallow the b.
    EXPECT_EQ(session.data(),
              "a\xff"
              "b\xcd\xcd\x1b[25;79Hx");
    // substr counts UTF-8 bytes: 1 + 2 + 1 + 3 + 3 = 10.
    EXPECT_EQ(session.row_text(1).substr(0, 10), "a\u00a0b══");
    EXPECT_FALSE(session.wrote_bottom_right());

    TelnetSession corner(server("printf '\\033[25;80Hx'"));
    ASSERT_EQ(corner.wait_exit(), 0);
    EXPECT_TRUE(corner.wrote_bottom_right());
}

TEST(TelnetSession, InheritedSocketWithStandardStreamsElsewhere) {
    // Were standard input a socket, nothing would be printed and the data check would fail.
    TelnetOptions options = server("test -S /dev/stdin || printf 'on 7' >&7");
    options.inherited_fd = 7;
    TelnetSession session(options);
    ASSERT_EQ(session.wait_exit(), 0);
    EXPECT_EQ(session.data(), "on 7");
}

TEST(TelnetSession, HangingUpEndsTheServersInput) {
    for (bool reset : {false, true}) {
        // The semicolon makes the shell exit with 3 whether cat meets end of file or a read error.
        TelnetSession session(server("cat >/dev/null; exit 3"));
        session.send("typed");
        session.hang_up(reset);
        EXPECT_EQ(session.wait_exit(), 3) << reset;
    }
}

}  // namespace
}  // namespace terminal_test
