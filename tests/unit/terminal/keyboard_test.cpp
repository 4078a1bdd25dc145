// The keyboard on a socket pair standing in for the terminal: keys in order, a lone Esc after
// its timeout, a sequence cut by a signal, and the ends of a wait.

#include "terminal/keyboard.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/console_link.hpp"
#include "platform/event_loop.hpp"
#include "platform/link_codec.hpp"
#include "terminal/telnet_codec.hpp"

namespace terminal {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kEscapeTimeout = 60ms;
// For the cases where the rest of a sequence must arrive within the timeout: long enough that no
// scheduling delay of a loaded machine outlasts it, and only waited out if the keyboard is wrong.
constexpr auto kPatientTimeout = 10s;

Key named(KeyName name) {
    return Key{.name = name};
}
Key character(char c) {
    return Key{.code = static_cast<std::uint8_t>(c)};
}

class KeyboardTest : public ::testing::Test {
  protected:
    KeyboardTest() {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0) {
            console = fds[0];
            typist = fds[1];
        }
        link = std::make_unique<platform::ConsoleLink>(
            loop, platform::ConsoleLink::Descriptors{console, console}, codec);
        use_escape_timeout(kEscapeTimeout);
    }
    void use_escape_timeout(std::chrono::milliseconds timeout) {
        keyboard = std::make_unique<Keyboard>(*link, DecoderOptions{}, timeout);
    }
    ~KeyboardTest() override {
        keyboard.reset();
        link.reset();
        if (typist >= 0) ::close(typist);
        ::close(console);
    }
    void type(std::string_view bytes) {
        ASSERT_EQ(::write(typist, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // Types the bytes from another thread after a while, while the keyboard waits.
    std::thread type_later(std::string bytes, std::chrono::milliseconds after) {
        return std::thread([this, bytes, after] {
            std::this_thread::sleep_for(after);
            [[maybe_unused]] auto n = ::write(typist, bytes.data(), bytes.size());
        });
    }

    platform::SignalEvents signals;
    platform::EventLoop loop{signals};
    platform::PassThroughCodec codec;
    int console = -1;
    int typist = -1;
    std::unique_ptr<platform::ConsoleLink> link;
    std::unique_ptr<Keyboard> keyboard;
};

TEST_F(KeyboardTest, KeysTypedAheadComeInOrder) {
    EXPECT_FALSE(keyboard->key_waiting());
    type("a\x1b[Ab");
    EXPECT_TRUE(keyboard->key_waiting());
    EXPECT_EQ(keyboard->read_key(), character('a'));
    EXPECT_EQ(keyboard->read_key(), named(KeyName::up));
    EXPECT_EQ(keyboard->read_key(), character('b'));
    // Once the program has waited since the read that emptied the console, it looks again.
    loop.wait({}, Clock::now());
    type("zz");
    EXPECT_TRUE(keyboard->key_waiting());
    keyboard->discard_type_ahead();
    EXPECT_FALSE(keyboard->key_waiting());
    type("q");
    EXPECT_EQ(keyboard->read_key(), character('q')) << "the discarded keys came back";
}

// Right after a read that took all there was, no look is made before the next frame: a key
// that came meanwhile is not lost, it is read by the wait after the frame.
TEST_F(KeyboardTest, AKeyAfterTheReadThatEmptiedTheConsoleComesAtTheNextWait) {
    type("a");
    EXPECT_EQ(keyboard->read_key(), character('a'));
    type("b");
    keyboard->key_waiting();  // false or true: either way the key stays to be read
    EXPECT_EQ(keyboard->read_key(), character('b'));
    // A full read may have left more behind: that is looked for.
    const std::string paste(5000, 'p');
    type(paste);
    EXPECT_EQ(keyboard->read_key(), character('p'));
    for (std::size_t i = 1; i < paste.size(); ++i) {
        ASSERT_TRUE(keyboard->key_waiting()) << "key " << i << " of the paste was not seen";
        ASSERT_EQ(keyboard->read_key(), character('p'));
    }
}

TEST_F(KeyboardTest, ALoneEscIsAKeyOnceItsTimeoutHasPassed) {
    type("\x1b");
    const auto start = Clock::now();
    EXPECT_EQ(keyboard->read_key(), character('\x1b'));
    EXPECT_GE(Clock::now() - start, kEscapeTimeout);
    // The rest of a sequence within the timeout completes it.
    use_escape_timeout(kPatientTimeout);
    type("\x1b");
    std::thread rest = type_later("[B", 10ms);
    EXPECT_EQ(keyboard->read_key(), named(KeyName::down));
    rest.join();
}

TEST_F(KeyboardTest, ASignalInTheMiddleOfASequenceNeitherCutsItNorStretchesItsTimeout) {
    std::vector<platform::Event::Kind> seen;
    loop.set_listener([&](const platform::Event& event) { seen.push_back(event.kind); });
    use_escape_timeout(kPatientTimeout);
    type("\x1b[");
    std::thread resize([] {
        std::this_thread::sleep_for(10ms);
        ::kill(::getpid(), SIGWINCH);
    });
    std::thread rest = type_later("C", 30ms);
    EXPECT_EQ(keyboard->read_key(), named(KeyName::right));
    resize.join();
    rest.join();
    EXPECT_EQ(seen, std::vector<platform::Event::Kind>{platform::Event::Kind::resized});

    // Resizes keep coming while a lone Esc waits: the timeout still runs from the Esc, so the Esc
    // arrives while they are still coming, not only after the last of them.
    use_escape_timeout(kEscapeTimeout);
    type("\x1b");
    std::atomic<bool> resizing = true;
    std::thread resizes([&resizing] {
        for (int i = 0; i < 200 && resizing; ++i) {
            std::this_thread::sleep_for(20ms);
            ::kill(::getpid(), SIGWINCH);
        }
        resizing = false;
    });
    EXPECT_EQ(keyboard->read_key(), character('\x1b'));
    EXPECT_TRUE(resizing) << "each resize started the timeout again";
    resizing = false;
    resizes.join();
}

TEST_F(KeyboardTest, ATerminatingSignalEndsTheWait) {
    std::thread term([] {
        std::this_thread::sleep_for(10ms);
        ::kill(::getpid(), SIGUSR1);
    });
    try {
        keyboard->read_key();
        ADD_FAILURE() << "a key came";
    } catch (const platform::Interrupted& interrupted) {
        EXPECT_EQ(interrupted.signal_number, SIGUSR1);
    }
    term.join();
}

TEST_F(KeyboardTest, TheTerminalGoingAwayIsAHangUp) {
    type("q");
    ::close(typist);
    typist = -1;
    EXPECT_EQ(keyboard->read_key(), character('q')) << "what came before still counts";
    try {
        keyboard->read_key();
        ADD_FAILURE() << "a key came";
    } catch (const platform::Interrupted& interrupted) {
        EXPECT_EQ(interrupted.signal_number, SIGHUP);
    }
}

// Before the first frame: the caller's answers to the greeting are waited for, until the
// deadline at most; keys typed meanwhile wait as type-ahead, and what the link reported has
// reached the listener when the wait is over.
TEST(KeyboardBeforeTheFirstFrame, AwaitsTheCallersAnswersAndKeepsItsKeys) {
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    platform::SignalEvents signals;
    platform::EventLoop loop{signals};
    TelnetCodec codec(TelnetCodec::Start::negotiate);
    platform::ConsoleLink link(loop, platform::ConsoleLink::Descriptors{fds[0], fds[0]}, codec);
    Keyboard keyboard(link, DecoderOptions{}, kEscapeTimeout);
    std::vector<std::string> named;
    loop.set_listener([&](const platform::Event& event) {
        if (event.kind == platform::Event::Kind::terminal_type) named.push_back(event.text);
    });

    // A caller that says nothing is not waited for past the deadline.
    keyboard.await_settled(Clock::now() + 20ms);
    EXPECT_FALSE(link.settled());
    EXPECT_TRUE(named.empty());

    const std::string answers = "ab\xff\xfb\x18\xff\xfa\x18\x00"s + "ANSI\xff\xf0";
    ASSERT_EQ(::write(fds[1], answers.data(), answers.size()),
              static_cast<ssize_t>(answers.size()));
    keyboard.await_settled(Clock::now() + 1h);
    EXPECT_TRUE(link.settled());
    EXPECT_EQ(named, std::vector<std::string>{"ANSI"});
    EXPECT_EQ(keyboard.read_key(), character('a'));
    EXPECT_EQ(keyboard.read_key(), character('b'));
    ::close(fds[0]);
    ::close(fds[1]);
}

}  // namespace
}  // namespace terminal
