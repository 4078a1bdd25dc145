#include "terminal/ansi_probe.hpp"

#include <gtest/gtest.h>

#include <string>

namespace terminal {
namespace {

// Stands for the telnet codec beneath: a greeting of its own, every byte a key, except that
// "name=X" is the far end naming its terminal X, which settles it.
class Beneath final : public platform::LinkCodec {
  public:
    std::string greeting() override { return "<offers>"; }
    void decode(std::string_view received, Decoded& out) override {
        if (received.starts_with("name=")) {
            out.terminal_type = std::string(received.substr(5));
            named_ = true;
            return;
        }
        out.keys.append(received);
    }
    void encode(std::string_view bytes, std::string& out) override { out.append(bytes); }
    bool settled() const override { return named_; }

  private:
    bool named_ = false;
};

// Only a name the table does not know is asked about, once: a teletype would print the request.
TEST(AnsiProbe, AsksOnlyAboutANameItDoesNotKnowAndPassesOutputAsItIs) {
    Beneath beneath;
    AnsiProbe probe(beneath);
    EXPECT_EQ(probe.greeting(), "<offers>");
    struct Case {
        const char* received;
        const char* replies;
    };
    const Case cases[] = {
        {"keys", ""},
        {"name=DUMB", ""},
        {"name=XTERM", ""},
        {"name=VT-FORTY-TWO", "\x1b[6n"},
        {"name=VT-FORTY-THREE", ""},
    };
    for (const Case& c : cases) {
        platform::LinkCodec::Decoded decoded;
        probe.decode(c.received, decoded);
        EXPECT_EQ(decoded.replies, c.replies) << c.received;
    }
    std::string out;
    probe.encode("\x1b[2Jtext", out);
    EXPECT_EQ(out, "\x1b[2Jtext");
}

// Only the answer to the request is taken, the first report after it: before the request, or
// for a name the table knows, the same bytes are keys (Shift-F3 on some terminals).
TEST(AnsiProbe, TheFirstReportAfterTheRequestIsTakenOutAndConfirmsAnsi) {
    Beneath beneath;
    AnsiProbe probe(beneath);
    platform::LinkCodec::Decoded before;
    probe.decode("\x1b[1;2R", before);
    EXPECT_EQ(before.keys, "\x1b[1;2R") << "nothing asked yet";
    EXPECT_FALSE(before.ansi_confirmed);

    platform::LinkCodec::Decoded named;
    probe.decode("name=VT-FORTY-TWO", named);
    EXPECT_TRUE(probe.unproven());
    platform::LinkCodec::Decoded first;
    probe.decode("a\x1b[A\x1b[1;5D\x1b[12R\x1b[;5R", first);
    EXPECT_EQ(first.keys, "a\x1b[A\x1b[1;5D\x1b[12R\x1b[;5R") << "keys, not a report";
    EXPECT_FALSE(first.ansi_confirmed);
    EXPECT_TRUE(probe.unproven());

    platform::LinkCodec::Decoded second;
    second.keys = "earlier";
    probe.decode("x\x1b[25;80Ry", second);
    EXPECT_EQ(second.keys, "earlierxy");
    EXPECT_TRUE(second.ansi_confirmed);
    EXPECT_FALSE(probe.unproven());

    // Once answered, the same bytes are keys again.
    platform::LinkCodec::Decoded third;
    probe.decode("\x1b[1;2R", third);
    EXPECT_EQ(third.keys, "\x1b[1;2R");
    EXPECT_FALSE(third.ansi_confirmed);
}

TEST(AnsiProbe, AReportForAKnownNameIsAKey) {
    Beneath beneath;
    AnsiProbe probe(beneath);
    platform::LinkCodec::Decoded named;
    probe.decode("name=XTERM", named);
    platform::LinkCodec::Decoded shift_f3;
    probe.decode("\x1b[1;2R", shift_f3);
    EXPECT_EQ(shift_f3.keys, "\x1b[1;2R");
    EXPECT_FALSE(shift_f3.ansi_confirmed);
    EXPECT_FALSE(probe.unproven());
}

TEST(AnsiProbe, AReportCutAcrossReadsPassesAsKeys) {
    Beneath beneath;
    AnsiProbe probe(beneath);
    platform::LinkCodec::Decoded named;
    probe.decode("name=VT-FORTY-TWO", named);
    platform::LinkCodec::Decoded first;
    platform::LinkCodec::Decoded second;
    probe.decode("\x1b[3;", first);
    probe.decode("1R", second);
    EXPECT_EQ(first.keys + second.keys, "\x1b[3;1R");
    EXPECT_TRUE(probe.unproven());
}

// The first frame waits for what decides how it is drawn: the name, and for a name the table
// does not know, the answer too.
TEST(AnsiProbe, IsSettledOnceTheNameIsKnownOrAnswered) {
    struct Case {
        const char* name;
        bool settled_by_name;
    };
    const Case cases[] = {
        {"XTERM", true},
        {"VT-FORTY-TWO", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Beneath beneath;
        AnsiProbe probe(beneath);
        platform::LinkCodec::Decoded out;
        EXPECT_FALSE(probe.settled()) << "nothing named yet";
        probe.decode(std::string("name=") + c.name, out);
        EXPECT_EQ(probe.settled(), c.settled_by_name);
        probe.decode("\x1b[1;1R", out);
        EXPECT_TRUE(probe.settled());
    }
}

}  // namespace
}  // namespace terminal
