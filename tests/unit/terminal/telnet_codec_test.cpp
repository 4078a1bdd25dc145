#include "terminal/telnet_codec.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "terminal/terminal_profile.hpp"

namespace terminal {
namespace {

using namespace std::string_literals;
using Start = TelnetCodec::Start;

// Telnet's command and option bytes, spelled out so each case reads as the wire does.
const std::string IAC = "\xff", WILL = "\xfb", WONT = "\xfc", DO = "\xfd", DONT = "\xfe",
                  SB = "\xfa", SE = "\xf0", IP = "\xf4";
const std::string BINARY = "\x00"s, ECHO = "\x01", SGA = "\x03", TIMING = "\x06", TTYPE = "\x18",
                  NAWS = "\x1f", LINEMODE = "\x22";
const std::string ttype_send = IAC + SB + TTYPE + "\x01" + IAC + SE;

std::string naws(int cols, int rows) {
    std::string bytes = IAC + SB + NAWS;
    for (int v : {cols >> 8, cols & 0xff, rows >> 8, rows & 0xff}) {
        bytes += static_cast<char>(v);
        if (v == 0xff) bytes += IAC;  // the size's own 255s are doubled
    }
    return bytes + IAC + SE;
}

struct Case {
    std::string name;
    Start start;
    std::string received;
    std::string keys;
    std::string replies = {};
    std::optional<platform::TerminalSize> window = {};
    std::optional<std::string> terminal_type = {};
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

void expect_result(const Case& c, const platform::LinkCodec::Decoded& got, const char* how) {
    SCOPED_TRACE(c.name + how);
    EXPECT_EQ(got.keys, c.keys);
    EXPECT_EQ(got.replies, c.replies);
    ASSERT_EQ(got.window.has_value(), c.window.has_value());
    if (c.window) {
        EXPECT_EQ(got.window->rows, c.window->rows);
        EXPECT_EQ(got.window->cols, c.window->cols);
    }
    EXPECT_EQ(got.terminal_type, c.terminal_type);
}

class Decoding : public testing::TestWithParam<Case> {};

// Every case is decoded twice: in one read, and one byte per read, as a slow link splits it.
TEST_P(Decoding, WholeAndSplitAcrossReads) {
    const Case& c = GetParam();
    {
        TelnetCodec codec(c.start);
        codec.greeting();
        platform::LinkCodec::Decoded got;
        codec.decode(c.received, got);
        expect_result(c, got, " (one read)");
    }
    {
        TelnetCodec codec(c.start);
        codec.greeting();
        platform::LinkCodec::Decoded got;
        for (char byte : c.received)
            codec.decode(std::string_view(&byte, 1), got);
        expect_result(c, got, " (byte by byte)");
    }
}

const Case kCases[] = {
    {"plain keys pass", Start::negotiate, "ab\x1b[A", "ab\x1b[A"},
    {"CR NUL is one Enter", Start::negotiate, "a\r"s + '\0' + "b", "a\rb"},
    {"CR LF is one Enter", Start::negotiate, "a\r\nb", "a\rb"},
    {"two Enters", Start::negotiate, "\r\r\n\r"s + '\0', "\r\r\r"},
    {"bare LF and NUL stay keys", Start::negotiate, "\n"s + '\0' + "x", "\n"s + '\0' + "x"},
    {"IAC IAC is 0xFF", Start::negotiate, "a" + IAC + IAC + "b",
     "a\xff"
     "b"},
    {"CR then IAC IAC", Start::negotiate, "\r" + IAC + IAC, "\r\xff"},
    {"interrupt process is Ctrl-C", Start::negotiate, IAC + IP, "\x03"},
    {"agreements to our offers are not answered", Start::negotiate,
     IAC + DO + ECHO + IAC + DO + SGA + IAC + DO + BINARY + IAC + WILL + BINARY + IAC + WILL + NAWS,
     ""},
    {"the caller's suppress-go-ahead is taken", Start::negotiate, IAC + WILL + SGA, "",
     IAC + DO + SGA},
    {"other requests are refused", Start::negotiate,
     "x" + IAC + DO + TIMING + IAC + WILL + LINEMODE + IAC + WILL + ECHO + "y", "xy",
     IAC + WONT + TIMING + IAC + DONT + LINEMODE + IAC + DONT + ECHO},
    {"asked for the terminal type once it agrees", Start::negotiate,
     IAC + WILL + TTYPE + IAC + WONT + TTYPE + IAC + WILL + TTYPE, "",
     ttype_send + IAC + DONT + TTYPE + IAC + DO + TTYPE},
    {"the terminal type", Start::negotiate, IAC + SB + TTYPE + "\x00"s + "ANSI" + IAC + SE, "", "",
     std::nullopt, "ANSI"},
    {"window size", Start::negotiate, "a" + naws(132, 50) + "b", "ab", "",
     platform::TerminalSize{50, 132}},
    {"window size with a doubled 255", Start::negotiate, naws(255, 25), "", "",
     platform::TerminalSize{25, 255}},
    {"the latest window size counts", Start::negotiate, naws(80, 25) + naws(100, 40), "", "",
     platform::TerminalSize{40, 100}},
    {"an unknown dimension is no size", Start::negotiate, naws(0, 25), ""},
    {"inherited: requests are answered", Start::inherited,
     IAC + DO + ECHO + IAC + DO + TIMING + "k", "k", IAC + WILL + ECHO + IAC + WONT + TIMING},
    {"inherited: window updates are read", Start::inherited, naws(90, 30), "", "",
     platform::TerminalSize{30, 90}},
    {"inherited: IAC IAC and CR NUL", Start::inherited, IAC + IAC + "\r"s + '\0', "\xff\r"},
    // Compression was never agreed: the keys after a request for it are keys all the same.
    {"a compression request is taken out", Start::negotiate,
     "a" + IAC + SB + "\x56" + "\x00"s + WILL + IAC + IAC + IAC + SE + "bc", "abc"},
    {"compression asked inside a broken subnegotiation", Start::negotiate,
     IAC + SB + TTYPE + IAC + SB + "\x56" + IAC + SE + "ok", "ok"},
    {"a broken compression request ends at the next command", Start::negotiate,
     IAC + SB + "\x56" + "zz" + IAC + IP + "k", "\x03k"},
};

INSTANTIATE_TEST_SUITE_P(TelnetCodec, Decoding, testing::ValuesIn(kCases));

TEST(TelnetCodec, GreetingOffersAndAsks) {
    TelnetCodec codec(Start::negotiate);
    EXPECT_EQ(codec.greeting(), IAC + WILL + ECHO + IAC + WILL + SGA + IAC + WILL + BINARY + IAC +
                                    DO + BINARY + IAC + DO + NAWS + IAC + DO + TTYPE);
    TelnetCodec inherited(Start::inherited);
    EXPECT_EQ(inherited.greeting(), "");
}

TEST(TelnetCodec, EncodingDoublesEveryIac) {
    TelnetCodec codec(Start::negotiate);
    codec.greeting();
    std::string out;
    codec.encode(
        "a\xff"
        "b\r\n",
        out);
    codec.encode("\xff\xff", out);
    EXPECT_EQ(out,
              "a\xff\xff"
              "b\r\n\xff\xff\xff\xff");
}

TEST(TerminalType, PicksTheProfileInAnyCase) {
    struct Row {
        const char* name;
        const char* profile;
    };
    const Row rows[] = {{"ANSI", "pc-ansi"},     {"ANSI-BBS", "pc-ansi"},
                        {"SyncTERM", "pc-ansi"}, {"XTERM-256COLOR", "xterm"},
                        {"xterm", "xterm"},      {"LINUX", "linux"},
                        {"DUMB", "dumb"},        {"", "pc-ansi"},
                        {"VT100", "xterm"}};
    for (const Row& row : rows) {
        EXPECT_EQ(profile_for_terminal_type(row.name).name, row.profile) << row.name;
    }
}

}  // namespace
}  // namespace terminal
