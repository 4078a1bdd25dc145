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

TEST(AnsiProbe, TheFirstReportIsTakenOutAndConfirmsAnsi) {
    Beneath beneath;
    AnsiProbe probe(beneath);
    platform::LinkCodec::Decoded first;
    probe.decode("a\x1b[A\x1b[1;5D\x1b[12R\x1b[;5R", first);
    EXPECT_EQ(first.keys, "a\x1b[A\x1b[1;5D\x1b[12R\x1b[;5R") << "keys, not a report";
    EXPECT_FALSE(first.ansi_confirmed);
    EXPECT_FALSE(probe.answered());

    platform::LinkCodec::Decoded second;
    second.keys = "earlier";
    probe.decode("x\x1b[25;80Ry", second);
    EXPECT_EQ(second.keys, "earlierxy");
    EXPECT_TRUE(second.ansi_confirmed);
    EXPECT_TRUE(probe.answered());

    // Once answered, the same bytes are keys again (Shift-F3 on some terminals).
    platform::LinkCodec::Decoded third;
    probe.decode("\x1b[1;2R", third);
    EXPECT_EQ(third.keys, "\x1b[1;2R");
    EXPECT_FALSE(third.ansi_confirmed);
}

TEST(AnsiProbe, AReportCutAcrossReadsPassesAsKeys) {
    Beneath beneath;
    AnsiProbe probe(beneath);
    platform::LinkCodec::Decoded first;
    platform::LinkCodec::Decoded second;
    probe.decode("\x1b[3;", first);
    probe.decode("1R", second);
    EXPECT_EQ(first.keys + second.keys, "\x1b[3;1R");
    EXPECT_FALSE(probe.answered());
}

// The first frame waits for what decides how it is drawn: the name, and for a name the table
// does not know, the answer too.
TEST(AnsiProbe, IsSettledOnceTheNameIsKnownOrAnswered) {
    struct Case {
        const char* name;
        bool answer_first;
        bool settled_by_name;
    };
    const Case cases[] = {
        {"XTERM", false, true},
        {"VT-FORTY-TWO", false, false},
        {"VT-FORTY-TWO", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Beneath beneath;
        AnsiProbe probe(beneath);
        platform::LinkCodec::Decoded out;
        if (c.answer_first) probe.decode("\x1b[1;1R", out);
        EXPECT_FALSE(probe.settled()) << "nothing named yet";
        probe.decode(std::string("name=") + c.name, out);
        EXPECT_EQ(probe.settled(), c.settled_by_name);
        probe.decode("\x1b[1;1R", out);
        EXPECT_TRUE(probe.settled());
    }
}

}  // namespace
}  // namespace terminal
