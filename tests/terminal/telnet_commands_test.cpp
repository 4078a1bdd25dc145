// A caller's telnet commands, well-meant and hostile, against the door on a real socket: what
// they type, what they answer, and what they do to the time a caller may stay idle.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <random>
#include <string>

#include "tests/terminal/program_fixture.hpp"
#include "tests/terminal/telnet_session.hpp"
#include "tests/terminal/terminal_harness.hpp"

namespace terminal_test {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;

const std::string IAC = "\xff", SB = "\xfa", SE = "\xf0", NOP = "\xf1", DM = "\xf2", BRK = "\xf3",
                  IP = "\xf4", AYT = "\xf6", EC = "\xf7", EL = "\xf8", GA = "\xf9";
const std::string TTYPE = "\x18", MSSP = "\x46";
constexpr int kHungUp = 128 + SIGHUP;

// The door at "Handle: ", its caller a PC-ANSI client.
class AtTheHandle {
  public:
    explicit AtTheHandle(const std::string& settings = "") {
        if (!settings.empty()) folder_.write("aldoran.ini", settings);
        TelnetOptions options;
        options.argv = {build_dir_binary()};
        options.cwd = folder_.path();
        options.terminal_type = "ANSI";
        session_ = std::make_unique<TelnetSession>(options);
        EXPECT_TRUE(session_->wait_for_text("Press Any Key")) << session_->screen_text();
        session_->send("\r"s + '\0');
        EXPECT_TRUE(session_->wait_for_text("Handle: ")) << session_->screen_text();
    }

    TelnetSession& session() { return *session_; }

    // The row of the first question, without its trailing blanks.
    std::string handle_row() const {
        for (int row = 1; row <= 25; ++row) {
            std::string text = session_->row_text(row);
            if (text.starts_with("Handle: ")) return text.substr(0, text.find_last_not_of(' ') + 1);
        }
        return "(no handle row)";
    }

  private:
    WorkFolder folder_;
    std::unique_ptr<TelnetSession> session_;
};

// Random bytes inside a subnegotiation that never close it: an IAC is never followed by SE.
std::string unclosed_noise(std::size_t size) {
    std::mt19937 random(16);
    std::string bytes;
    bool after_iac = false;
    while (bytes.size() < size) {
        auto byte = static_cast<std::uint8_t>(random());
        if (after_iac && byte == 0xF0) byte = 'x';
        after_iac = !after_iac && byte == 0xFF;
        bytes += static_cast<char>(byte);
    }
    return bytes;
}

struct Typing {
    const char* name;
    std::string sent;  // at "Handle: ", before its Enter
    std::string handle;
};

// A compression request framed inside another option's subnegotiation, then a zlib stream of
// "evil\r": data, never inflated. Ctrl-U then erases what its bytes typed.
const std::string kCompressed = "\xff\xfa\x24\x00\xff\x5d\xfa\x56\xff\xf0"s +
                                "\x78\x9c\x4b\x2d\xcb\xcc\xe1\x05\x00\x05\xf6\x01\xbe"s + "\x15";

TEST(TelnetCommands, TypeOnlyWhatTheyMean) {
    const Typing cases[] = {
        {"an overlong subnegotiation",
         "\xff\xfa\x18\x00"s + std::string(65536, 'A') + IAC + SE + "bob", "Handle: bob"},
        {"an unclosed subnegotiation of random bytes",
         IAC + SB + TTYPE + unclosed_noise(1 << 20) + IAC + SE + "bob", "Handle: bob"},
        {"a subnegotiation of an option never agreed",
         IAC + SB + MSSP + std::string(512, 'M') + IAC + SE + "bob", "Handle: bob"},
        {"a compression request", kCompressed + "bob", "Handle: bob"},
        {"erase character", "box" + IAC + EC + "b", "Handle: bob"},
        {"erase line", "junk" + IAC + EL + "bob", "Handle: bob"},
        {"commands that do nothing", "b" + IAC + NOP + "o" + IAC + GA + "b" + IAC + DM,
         "Handle: bob"},
    };
    for (const Typing& c : cases) {
        SCOPED_TRACE(c.name);
        AtTheHandle door;
        TelnetSession& session = door.session();
        session.send(c.sent + "\r"s + '\0');
        ASSERT_TRUE(session.wait_for_text("Short Handle: ", 20s)) << session.screen_text();
        EXPECT_EQ(door.handle_row(), c.handle) << session.screen_text();
    }
}

TEST(TelnetCommands, InterruptAndBreakAreACtrlC) {
    for (const std::string& command : {IP, BRK}) {
        SCOPED_TRACE(command == IP ? "interrupt process" : "break");
        AtTheHandle door;
        TelnetSession& session = door.session();
        session.send("bo" + IAC + command);
        ASSERT_TRUE(session.wait_for_text("Hit any key to return to system"))
            << session.screen_text();
        EXPECT_EQ(session.answer_closing_prompt("x"), 0) << session.screen_text();
    }
}

// The answer shows beside the reply, and the next key's frame draws the screen over it.
TEST(TelnetCommands, AreYouThereIsAnsweredOnTheScreenUntilTheNextKey) {
    AtTheHandle door;
    TelnetSession& session = door.session();
    session.send("bo");
    ASSERT_TRUE(session.wait_for_text("Handle: bo")) << session.screen_text();
    session.send(IAC + AYT);
    ASSERT_TRUE(session.wait_for_text("Handle: bo[Yes]")) << session.screen_text();
    EXPECT_EQ(session.cursor_col(), 11);
    session.send("b\r"s + '\0');
    ASSERT_TRUE(session.wait_for_text("Short Handle: ")) << session.screen_text();
    EXPECT_EQ(door.handle_row(), "Handle: bob");
}

// A caller who sends the protocol's traffic and no key is idle all the same.
TEST(TelnetCommands, OnlyKeysKeepACallerFromBeingIdle) {
    struct KeepAlive {
        const char* name;
        std::string bytes;
    };
    const KeepAlive cases[] = {
        {"no-operation", IAC + NOP},
        {"a window size", IAC + SB + "\x1f\x00\x50\x00\x19"s + IAC + SE},
        {"a terminal type", IAC + SB + TTYPE + "\x00"s + "ANSI" + IAC + SE},
    };
    const std::string notice = "No key has been pressed for too long: the door closes now.";
    for (const KeepAlive& c : cases) {
        SCOPED_TRACE(c.name);
        AtTheHandle door("[door]\nidle_seconds = 2\n");
        TelnetSession& session = door.session();
        const auto give_up = std::chrono::steady_clock::now() + 30s;
        bool ended = false;
        // One every second at most, as a client's keep-alive, until the door lets the caller go.
        while (!ended && std::chrono::steady_clock::now() < give_up) {
            session.send(c.bytes);
            ended = session.wait_for_text(notice, 1s);
        }
        EXPECT_TRUE(ended) << session.screen_text();
        EXPECT_EQ(session.wait_exit(), kHungUp);
    }
}

// A caller's bytes left unread when the door closes its socket would reset the connection,
// and a reset can take the door's last line with it before the client has shown it.
TEST(TelnetCommands, ClosesWithoutAResetWhileTheCallerKeepsSending) {
    AtTheHandle door("[door]\nidle_seconds = 1\n");
    TelnetSession& session = door.session();
    const std::string notice = "No key has been pressed for too long: the door closes now.";
    const auto give_up = std::chrono::steady_clock::now() + 30s;
    bool ended = false;
    while (!ended && std::chrono::steady_clock::now() < give_up) {
        session.send(IAC + NOP);
        ended = session.wait_for_text(notice, 5ms);
    }
    ASSERT_TRUE(ended) << session.screen_text();
    // Still sending: the door reads what comes until the caller's side closes, after its own.
    while (!session.closed() && std::chrono::steady_clock::now() < give_up) {
        session.send(IAC + NOP);
        session.wait_until([](const TelnetSession& s) { return s.closed(); }, 5ms);
    }
    EXPECT_TRUE(session.closed());
    EXPECT_FALSE(session.reset_by_server());
    EXPECT_EQ(session.wait_exit(), kHungUp);
}

}  // namespace
}  // namespace terminal_test
