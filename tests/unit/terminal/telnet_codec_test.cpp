/*
 * Checks a Telnet codec in both directions, plus the choice of a terminal profile from the type
 * name a caller reports. Most of the work is a table of received bytes with the keys, replies and
 * facts about the caller that decoding must produce. Each row runs through a fresh codec that has
 * first made its greeting, once in a single read and once byte by byte. Smaller tests pin the
 * greeting and the escaping of outgoing data.
 */
#include "terminal/telnet_codec.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "terminal/terminal_profile.hpp"

namespace terminal {
namespace {

using namespace std::string_literals;
using Start = TelnetCodec::Start;

// Telnet's command and option bytes, spelled out so each case reads as the wire does.
const std::string IAC = "\xff", WILL = "\xfb", WONT = "\xfc", DO = "\xfd", DONT = "\xfe",
                  SB = "\xfa", SE = "\xf0", NOP = "\xf1", DM = "\xf2", BRK = "\xf3", IP = "\xf4",
                  AO = "\xf5", AYT = "\xf6", EC = "\xf7", EL = "\xf8", GA = "\xf9";
// BINARY is a zero byte, so it needs the s suffix: a plain literal would end at the zero and give
// an empty string. Strings at file scope are built from top to bottom, so these must stay above
// the constants and the table that join them.
const std::string BINARY = "\x00"s, ECHO = "\x01", SGA = "\x03", TIMING = "\x06", TTYPE = "\x18",
                  NAWS = "\x1f", LINEMODE = "\x22", ENVIRON = "\x24", COMPRESS2 = "\x56",
                  MSSP = "\x46";
// The 1 after the option byte is SEND, the request for the caller's terminal name.
const std::string ttype_send = IAC + SB + TTYPE + "\x01" + IAC + SE;

// Builds a window size report: width before height, each as high byte then low byte, so both must
// lie within 0 to 65535. For 255 by 25 the payload is 00 FF FF 00 19, the second FF being the
// escape. TerminalSize in the table takes rows first, the other way round.
std::string naws(int cols, int rows) {
    std::string bytes = IAC + SB + NAWS;
    for (int v : {cols >> 8, cols & 0xff, rows >> 8, rows & 0xff}) {
        bytes += static_cast<char>(v);
        if (v == 0xff) bytes += IAC;  // the size's own 255s are doubled
    }
    return bytes + IAC + SE;
}

// The zero byte is IS, which marks an answer to SEND. The name is not escaped here, so one holding
// 0xFF would have to be doubled by the caller.
std::string ttype_is(const std::string& name) {
    return IAC + SB + TTYPE + "\x00"s + name + IAC + SE;
}

// A field that a row leaves out is still checked, against its default: no replies listed means the
// codec must stay silent. Designated initialisers have to follow the order of these members, so a
// new field belongs where the rows can name it in sequence.
struct Case {
    std::string name;
    std::string received;
    std::string keys = {};
    std::string replies = {};
    std::optional<platform::TerminalSize> window = {};
    std::optional<std::string> terminal_type = {};
    bool binary_refused = false;
    bool are_you_there = false;
    // In the table this turns true once a terminal name arrives or the caller refuses to give one.
    // Agreeing to give it is not enough, and an inherited link starts out true.
    bool settled = false;  // after the bytes
    Start start = Start::negotiate;
};

// GoogleTest finds this by argument type and prints the case's name in a failure instead of a dump
// of the object's bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

void expect_result(const Case& c, const TelnetCodec& codec, const platform::LinkCodec::Decoded& got,
                   const char* how) {
    SCOPED_TRACE(c.name + how);
    EXPECT_EQ(got.keys, c.keys);
    EXPECT_EQ(got.replies, c.replies);
    // A fatal check, because the lines below dereference got.window when a size is expected. It
    // leaves only this helper, so the caller carries on with its next pass.
    ASSERT_EQ(got.window.has_value(), c.window.has_value());
    if (c.window) {
        EXPECT_EQ(got.window->rows, c.window->rows);
        EXPECT_EQ(got.window->cols, c.window->cols);
    }
    EXPECT_EQ(got.terminal_type, c.terminal_type);
    EXPECT_EQ(got.binary_refused, c.binary_refused);
    EXPECT_EQ(got.are_you_there, c.are_you_there);
    EXPECT_EQ(codec.settled(), c.settled);
}

class Decoding : public testing::TestWithParam<Case> {};

// Every case is decoded twice: in one read, and one byte per read, as a slow link splits it.
TEST_P(Decoding, WholeAndSplitAcrossReads) {
    const Case& c = GetParam();
    {
        TelnetCodec codec(c.start);
        // The offers must be out before any answer is decoded. Their bytes are ignored here, as
        // GreetingOffersAndAsks compares them.
        codec.greeting();
        platform::LinkCodec::Decoded got;
        codec.decode(c.received, got);
        expect_result(c, codec, got, " (one read)");
    }
    {
        TelnetCodec codec(c.start);
        codec.greeting();
        // One result collects every read, so decode has to add to it. The codec itself must carry
        // over what a read cuts in two, such as a CR whose LF, or an IAC whose command, comes in
        // the next call. For an empty input decode is not called at all.
        platform::LinkCodec::Decoded got;
        for (char byte : c.received)
            codec.decode(std::string_view(&byte, 1), got);
        expect_result(c, codec, got, " (byte by byte)");
    }
}

// On a negotiated link a size report counts only after this agreement; without it the report is
// swallowed, as the case of options not agreed shows.
const std::string kAgreeSize = IAC + WILL + NAWS;
// This agreement makes the codec ask for the name, so rows that start with it expect ttype_send
// among the replies.
const std::string kAgreeType = IAC + WILL + TTYPE;

// Keys show how line ends fold: in "a CR NUL b CR LF CR CR LF" each CR gives one Enter and takes a
// following NUL or LF with it, four in all. Replies show that only a change is answered: DO, DONT,
// DONT, DO for ECHO yields nothing, WONT, nothing, WILL, the first DO being consent to our offer.
// The length limit is pinned from both sides: a name of 511 letters is delivered, one of 512 is
// dropped whole, and the key after it still arrives.
const Case kCases[] = {
    // Data and line ends.
    {.name = "plain keys pass", .received = "ab\x1b[A", .keys = "ab\x1b[A"},
    {.name = "CR NUL and CR LF are one Enter each",
     .received = "a\r"s + '\0' + "b\r\n\r\r\n",
     .keys = "a\rb\r\r\r"},
    {.name = "bare LF and NUL stay keys",
     .received = "\n"s + '\0' + "x",
     .keys = "\n"s + '\0' + "x"},
    {.name = "a command between CR and LF leaves one Enter",
     .received = "\r" + IAC + NOP + "\n",
     .keys = "\r"},
    {.name = "IAC IAC is 0xFF",
     .received = "a" + IAC + IAC + "\r" + IAC + IAC,
     .keys = "a\xff\r\xff"},
    // Commands.
    {.name = "interrupt and break are Ctrl-C",
     .received = IAC + IP + IAC + BRK,
     .keys = "\x03\x03"},
    {.name = "erase character is Backspace, erase line Ctrl-U",
     .received = "ab" + IAC + EC + IAC + EL,
     .keys = "ab\x7f\x15"},
    {.name = "keep-alives and the rest do nothing",
     .received = "a" + IAC + NOP + IAC + GA + IAC + DM + IAC + AO + IAC + SE + IAC + "x" + "b",
     .keys = "ab"},
    {.name = "are you there", .received = IAC + AYT, .are_you_there = true},
    // Negotiation.
    {.name = "agreements to our offers are not answered",
     .received =
         IAC + DO + ECHO + IAC + DO + SGA + IAC + DO + BINARY + IAC + WILL + BINARY + kAgreeSize},
    {.name = "the caller's suppress-go-ahead is taken",
     .received = IAC + WILL + SGA,
     .replies = IAC + DO + SGA},
    {.name = "other requests are refused once, then ignored",
     .received = "x" + IAC + DO + TIMING + IAC + WILL + LINEMODE + IAC + WILL + ECHO + IAC + DO +
                 TIMING + IAC + WILL + LINEMODE + IAC + WILL + ECHO + "y",
     .keys = "xy",
     .replies = IAC + WONT + TIMING + IAC + DONT + LINEMODE + IAC + DONT + ECHO},
    {.name = "compression is refused both ways",
     .received = IAC + WILL + COMPRESS2 + IAC + DO + COMPRESS2,
     .replies = IAC + DONT + COMPRESS2 + IAC + WONT + COMPRESS2},
    {.name = "an option turned off is acknowledged once",
     .received = IAC + DO + ECHO + IAC + DONT + ECHO + IAC + DONT + ECHO + IAC + DO + ECHO,
     .replies = IAC + WONT + ECHO + IAC + WILL + ECHO},
    {.name = "asked for the terminal type once it agrees",
     .received = kAgreeType + IAC + WONT + TTYPE + IAC + WILL + TTYPE,
     .replies = ttype_send + IAC + DONT + TTYPE + IAC + DO + TTYPE,
     .settled = true},
    {.name = "a refused terminal type settles", .received = IAC + WONT + TTYPE, .settled = true},
    {.name = "8-bit bytes refused", .received = IAC + DONT + BINARY, .binary_refused = true},
    {.name = "8-bit bytes refused after agreeing",
     .received = IAC + DO + BINARY + IAC + DONT + BINARY,
     .replies = IAC + WONT + BINARY,
     .binary_refused = true},
    {.name = "the caller's own 8-bit refusal is not ours", .received = IAC + WONT + BINARY},
    // Subnegotiations.
    {.name = "the terminal type",
     .received = kAgreeType + ttype_is("ANSI"),
     .replies = ttype_send,
     .terminal_type = "ANSI",
     .settled = true},
    {.name = "window size",
     .received = kAgreeSize + "a" + naws(132, 50) + "b",
     .keys = "ab",
     .window = platform::TerminalSize{50, 132}},
    {.name = "window size with a doubled 255",
     .received = kAgreeSize + naws(255, 25),
     .window = platform::TerminalSize{25, 255}},
    {.name = "the latest window size counts",
     .received = kAgreeSize + naws(80, 25) + naws(100, 40),
     .window = platform::TerminalSize{40, 100}},
    {.name = "an unknown dimension is no size", .received = kAgreeSize + naws(0, 25)},
    {.name = "a window size of the wrong length is no size",
     .received = kAgreeSize + IAC + SB + NAWS + "\x00\x50\x00"s + IAC + SE},
    {.name = "subnegotiations of options not agreed are not read",
     .received = naws(100, 40) + ttype_is("XTERM") + "k",
     .keys = "k"},
    {.name = "a terminal name of the longest length",
     .received = kAgreeType + ttype_is(std::string(511, 'N')),
     .replies = ttype_send,
     .terminal_type = std::string(511, 'N'),
     .settled = true},
    {.name = "a subnegotiation past the bound is dropped whole",
     .received = kAgreeType + ttype_is(std::string(512, 'N')) + "k",
     .keys = "k",
     .replies = ttype_send},
    {.name = "nothing inside a long subnegotiation is a key",
     .received = kAgreeType + IAC + SB + TTYPE + "\x00"s + std::string(70000, 'A') + "\r\n" + IAC +
                 SE + "k",
     .keys = "k",
     .replies = ttype_send},
    {.name = "nothing inside an unagreed option's subnegotiation is a key",
     .received = IAC + SB + MSSP + std::string(512, '\r') + IAC + IAC + IAC + SE + "k",
     .keys = "k"},
    {.name = "a command inside a subnegotiation breaks it but does not end it",
     .received =
         kAgreeSize + IAC + SB + NAWS + "\x00\x50" + IAC + IP + "\x00\x19"s + IAC + SE + "k",
     .keys = "k"},
    {.name = "an unclosed subnegotiation takes everything after it",
     .received = IAC + SB + TTYPE + "abc\r" + IAC + WILL + ECHO + "def"},
    {.name = "a compression request framed inside another option's subnegotiation",
     .received = "\xff\xfa\x24\x00\xff\x5d\xfa\x56\xff\xf0"s + "xyz",
     .keys = "xyz"},
    {.name = "a compression request is not obeyed",
     .received = "a" + IAC + SB + COMPRESS2 + IAC + SE + "x\x9c\xcb",
     .keys = "ax\x9c\xcb"},
    // A link a board negotiated.
    {.name = "inherited: settled from the start",
     .received = "",
     .settled = true,
     .start = Start::inherited},
    {.name = "inherited: requests are answered",
     .received = IAC + DO + ECHO + IAC + DO + TIMING + "k",
     .keys = "k",
     .replies = IAC + WILL + ECHO + IAC + WONT + TIMING,
     .settled = true,
     .start = Start::inherited},
    {.name = "inherited: window updates are read",
     .received = naws(90, 30),
     .window = platform::TerminalSize{30, 90},
     .settled = true,
     .start = Start::inherited},
};

// Rows are numbered by position in the test names, so inserting one in the middle renumbers those
// after it; the name printed by PrintTo stays the same.
INSTANTIATE_TEST_SUITE_P(TelnetCodec, Decoding, testing::ValuesIn(kCases));

TEST(TelnetCodec, GreetingOffersAndAsks) {
    TelnetCodec codec(Start::negotiate);
    // Telnet agrees each direction separately, hence both WILL and DO for BINARY. That is why DONT
    // BINARY sets binary_refused in the table while WONT BINARY does not.
    EXPECT_EQ(codec.greeting(), IAC + WILL + ECHO + IAC + WILL + SGA + IAC + WILL + BINARY + IAC +
                                    DO + BINARY + IAC + DO + NAWS + IAC + DO + TTYPE);
    TelnetCodec inherited(Start::inherited);
    // An inherited link has been negotiated already, so nothing is offered again.
    EXPECT_EQ(inherited.greeting(), "");
}

TEST(TelnetCodec, EncodingDoublesEveryIac) {
    TelnetCodec codec(Start::negotiate);
    codec.greeting();
    std::string out;
    // The literal is split because a hex escape takes in every hex digit that follows, and 'b' is
    // one. CR LF goes out unchanged.
    codec.encode(
        "a\xff"
        "b\r\n",
        out);
    // The second call appends to the same string, and its two 0xFF bytes become four.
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
    // Letter case does not matter, as "SyncTERM" and "LINUX" show. An empty name gives pc-ansi,
    // and VT100 shares the xterm profile.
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
