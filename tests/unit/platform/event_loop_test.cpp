// The loop on pipes and socket pairs: which event comes first, deadlines, signals while a
// write is blocked, a far end that goes away, and what reaches the console's listener.

#include "platform/event_loop.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/console_link.hpp"
#include "platform/link_codec.hpp"
#include "tests/support/test_pipe.hpp"

namespace platform {
namespace {

using namespace std::chrono_literals;
using Kind = Event::Kind;

using test_support::Pipe;

// A stream socket pair whose first end is non-blocking and whose buffers are full: a write
// there takes nothing until the other end reads.
struct FullSocket {
    // Minus one marks an end that was not made: when socketpair fails both stay so, the destructor
    // skips them, and tests check near before they use it.
    int near = -1;
    int far = -1;
    FullSocket() {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return;
        near = fds[0];
        far = fds[1];
        ::fcntl(near, F_SETFL, ::fcntl(near, F_GETFL) | O_NONBLOCK);
        const std::string block(65536, 'x');
        // Being non-blocking, a full near end makes write return -1 instead of waiting, which ends
        // this loop. A partial write is still positive, so the loop tries again until not one byte
        // fits.
        while (::write(near, block.data(), block.size()) > 0) {
        }
    }
    ~FullSocket() {
        if (near >= 0) ::close(near);
        if (far >= 0) ::close(far);
    }
};

// Sends a signal to this process after a while, from another thread, as a user would.
class LateSignal {
  public:
    // The thread starts counting at construction, so the signal lands while the constructing
    // thread is already busy in a write or a sleep.
    LateSignal(int signal_number, std::chrono::milliseconds after)
        : thread_([=] {
              std::this_thread::sleep_for(after);
              ::kill(::getpid(), signal_number);
          }) {}
    // Leaving the scope waits until the signal has been sent, so no thread outlives its test and
    // no signal spills into the next one.
    ~LateSignal() { thread_.join(); }

  private:
    std::thread thread_;
};

class Loop : public ::testing::Test {
  protected:
    // Declared before the loop, which is built on it: members are made in this order and destroyed
    // in reverse, so the loop never outlives its signals.
    SignalEvents signals;
    EventLoop loop{signals};
};

// The second pipe is written first, so order of arrival cannot explain the result. Swapping the
// array swaps the answer, and as nothing is read in between, both stay ready.
TEST_F(Loop, ReportsTheFirstReadyWatchInTheOrderGiven) {
    Pipe first;
    Pipe second;
    ASSERT_EQ(::write(second.write, "b", 1), 1);
    ASSERT_EQ(::write(first.write, "a", 1), 1);
    const Watch watches[] = {Watch{first.read}, Watch{second.read}};
    const Event event = loop.wait(watches);
    EXPECT_EQ(event.kind, Kind::readable);
    EXPECT_EQ(event.fd, first.read);
    const Watch reversed[] = {Watch{second.read}, Watch{first.read}};
    EXPECT_EQ(loop.wait(reversed).fd, second.read);
    // The two flags turn the watch from reading to writing. The pipe holds one byte and has room
    // for more, so it is writable at once.
    EXPECT_EQ(loop.wait_for(Watch{first.write, false, true}).kind, Kind::writable);
}

TEST_F(Loop, ATerminatingSignalComesBeforeReadyDescriptorsAndStays) {
    Pipe keys;
    ASSERT_EQ(::write(keys.write, "a", 1), 1);
    ::kill(::getpid(), SIGTERM);
    // Two rounds show that reporting the signal does not use it up: the unread key is ready both
    // times, and both times the signal wins.
    for (int i = 0; i < 2; ++i) {
        const Event event = loop.wait_for(Watch{keys.read});
        EXPECT_EQ(event.kind, Kind::terminate);
        EXPECT_EQ(event.signal_number, SIGTERM);
    }
    EXPECT_EQ(loop.ending_signal(), SIGTERM);
    // Stopping a child at the end looks only at its descriptors.
    EXPECT_EQ(loop.wait_for(Watch{keys.read}, {}, EventLoop::Signals::ignore).kind, Kind::readable);
}

TEST_F(Loop, ADeadlineEndsAWaitThatNothingElseEnds) {
    Pipe quiet;
    const auto deadline = EventLoop::Clock::now() + 30ms;
    EXPECT_EQ(loop.wait_for(Watch{quiet.read}, deadline).kind, Kind::timed_out);
    EXPECT_GE(EventLoop::Clock::now(), deadline);
    // With no watches and a deadline already reached, the wait has to return instead of sleeping
    // for good.
    EXPECT_EQ(loop.wait({}, EventLoop::Clock::now()).kind, Kind::timed_out) << "a deadline of now";
}

TEST_F(Loop, AFarEndThatClosesIsReadToItsEndAndRefusesWrites) {
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    ASSERT_EQ(::write(fds[1], "last", 4), 4);
    ::close(fds[1]);
    EXPECT_EQ(loop.wait_for(Watch{fds[0]}).kind, Kind::readable);
    char bytes[8];
    EXPECT_EQ(::read(fds[0], bytes, sizeof bytes), 4) << "what it sent before still arrives";
    // End of file counts as readable. The caller learns of the close only from the read that
    // follows, which returns 0.
    EXPECT_EQ(loop.wait_for(Watch{fds[0]}).kind, Kind::readable);
    EXPECT_EQ(::read(fds[0], bytes, sizeof bytes), 0);
    // Writing to a closed peer raises SIGPIPE, whose default action would end the test program, so
    // getting an outcome back also shows that the signal does no harm here.
    EXPECT_EQ(loop.write(fds[0], "more"), EventLoop::WriteOutcome::hung_up);
    ::close(fds[0]);
}

TEST_F(Loop, AWriteBlockedByAFullPeerGivesUpASecondAfterATerminatingSignal) {
    FullSocket socket;
    ASSERT_GE(socket.near, 0);
    // Taken before the signal's thread starts. The signal comes at about 100 ms and the write
    // gives up a second later, so roughly 1100 ms pass; the bounds of 1000 and 5000 leave room for
    // a slow machine.
    const auto start = EventLoop::Clock::now();
    EventLoop::WriteOutcome outcome;
    {
        LateSignal late(SIGTERM, 100ms);
        outcome = loop.write(socket.near, std::string(1000, 'y'));
    }
    const auto took = EventLoop::Clock::now() - start;
    EXPECT_EQ(outcome, EventLoop::WriteOutcome::cut_short);
    EXPECT_GE(took, 1000ms);
    EXPECT_LT(took, 5000ms) << "the signal was not acted on";
    // Later writes do not wait again.
    const auto again = EventLoop::Clock::now();
    // The signal is still pending and its second has been used up, so even one byte for the full
    // socket is refused quickly. The 500 ms bound is below a fresh second of grace.
    EXPECT_EQ(loop.write(socket.near, "z"), EventLoop::WriteOutcome::cut_short);
    EXPECT_LT(EventLoop::Clock::now() - again, 500ms);
}

// A repaint for a resize that meets a terminal which has stopped reading: the signal that cuts
// its write short must still end the wait the resize came in, not only the write.
TEST_F(Loop, ATerminatingSignalDuringTheListenersWriteEndsTheWait) {
    FullSocket socket;
    ASSERT_GE(socket.near, 0);
    Pipe keys;
    // Stays empty if the listener never runs, which the comparison below tells apart from a write
    // with another outcome.
    std::optional<EventLoop::WriteOutcome> repaint;
    // The listener runs inside wait_for and calls write on the same loop, so the loop has to bear
    // being entered again from its own callback.
    loop.set_listener([&](const Event& event) {
        if (event.kind != Kind::resized) return;
        LateSignal late(SIGTERM, 100ms);
        repaint = loop.write(socket.near, std::string(1000, 'r'));
    });
    ::kill(::getpid(), SIGWINCH);
    // Nothing is written to keys, so only the signal can end this early. The ten seconds turn a
    // lost signal into a timed_out failure instead of a test that hangs.
    const Event event = loop.wait_for(Watch{keys.read}, EventLoop::Clock::now() + 10s);
    EXPECT_EQ(repaint, EventLoop::WriteOutcome::cut_short);
    EXPECT_EQ(event.kind, Kind::terminate);
    EXPECT_EQ(event.signal_number, SIGTERM);
}

// The same repaint on a terminal that takes nothing for the stall limit: the hang-up it notes
// ends the wait at once.
TEST_F(Loop, AHangUpNotedByTheListenersWriteEndsTheWait) {
    // Shares the fixture's signals but has a stall limit of 100 ms, so the test need not sit
    // through the default one.
    EventLoop strict(signals, 100ms);
    FullSocket socket;
    ASSERT_GE(socket.near, 0);
    Pipe keys;
    strict.set_listener([&](const Event& event) {
        if (event.kind != Kind::resized) return;
        // One byte is enough, since the socket is full. The write only returns its outcome; it is
        // the listener that passes the hang-up on to the loop.
        if (strict.write(socket.near, "r") == EventLoop::WriteOutcome::hung_up)
            strict.note_hang_up();
    });
    ::kill(::getpid(), SIGWINCH);
    EXPECT_EQ(strict.wait_for(Watch{keys.read}, EventLoop::Clock::now() + 10s).kind, Kind::hang_up);
}

TEST_F(Loop, APeerThatTakesNothingForTheStallLimitHasHungUp) {
    EventLoop strict(signals, 100ms);
    FullSocket socket;
    ASSERT_GE(socket.near, 0);
    // No signal is involved: 100 ms without a byte taken is enough to call the peer gone.
    EXPECT_EQ(strict.write(socket.near, "x"), EventLoop::WriteOutcome::hung_up);
    // A peer that drains in time lets every byte through.
    std::thread reader([&] {
        // Well inside the 100 ms stall limit, so the write below is blocked at first but resumes
        // before the loop gives up.
        std::this_thread::sleep_for(30ms);
        std::vector<char> bytes(1 << 20);
        // The far end is blocking, so this goes on until end of file, which comes when the near
        // end is shut down for writing.
        while (::read(socket.far, bytes.data(), bytes.size()) > 0) {
        }
    });
    const std::string block(200000, 'w');
    EXPECT_EQ(strict.write(socket.near, block), EventLoop::WriteOutcome::written);
    ::shutdown(socket.near, SHUT_WR);
    // Has to follow the shutdown: without the end of file the reader would stay in its read and
    // the join would never return.
    reader.join();
}

TEST_F(Loop, ConsoleEventsReachTheListenerOnceThereIsOne) {
    Pipe keys;
    std::vector<Kind> seen;
    ::kill(::getpid(), SIGWINCH);
    // No listener is set yet. The deadline of now makes the wait take in the signal without
    // sleeping.
    EXPECT_EQ(loop.wait_for(Watch{keys.read}, EventLoop::Clock::now()).kind, Kind::timed_out);
    loop.set_listener([&](const Event& event) { seen.push_back(event.kind); });
    EXPECT_EQ(loop.wait_for(Watch{keys.read}, EventLoop::Clock::now()).kind, Kind::timed_out);
    EXPECT_EQ(seen, std::vector<Kind>{Kind::resized}) << "the early resize waited for it";

    seen.clear();
    // A posted event can carry a size of its own, which has to reach the listener unchanged.
    Event posted = Event::of(Kind::resized);
    posted.size = TerminalSize{30, 100};
    loop.post(posted);
    // Overwritten by each event, so it ends up holding what the last one carried: the posted
    // resize, as that comes after the continue.
    std::optional<TerminalSize> size;
    loop.set_listener([&](const Event& event) {
        seen.push_back(event.kind);
        size = event.size;
    });
    ASSERT_EQ(::write(keys.write, "k", 1), 1);
    {
        LateSignal late(SIGCONT, 0ms);
        // Time for the signal to arrive before the wait begins; leaving the scope also joins the
        // sender.
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(loop.wait_for(Watch{keys.read}).kind, Kind::readable);
    // The resize was posted before SIGCONT was sent, yet the signal's event is delivered first.
    // Both reach the listener before the wait returns the ready key.
    EXPECT_EQ(seen, (std::vector<Kind>{Kind::continued, Kind::resized}));
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(size->rows, 30);
    EXPECT_EQ(size->cols, 100);
}

TEST_F(Loop, BufferedOutputGoesOutOnlyWhenTheWaitWouldBlock) {
    struct Counted final : EventLoop::BufferedOutput {
        // Always pending, and flush does not change that, so the count depends only on how often
        // the loop decides to flush.
        bool pending() const override { return true; }
        void flush() override { ++flushes; }
        int flushes = 0;
    } output;
    int& flushes = output.flushes;
    loop.add_buffered_output(output);
    Pipe input;
    ASSERT_EQ(::write(input.write, "a", 1), 1);
    EXPECT_EQ(loop.wait_for(Watch{input.read}).kind, Kind::readable);
    EXPECT_EQ(flushes, 0) << "input was there already";
    char byte;
    ASSERT_EQ(::read(input.read, &byte, 1), 1);
    EXPECT_EQ(loop.wait_for(Watch{input.read}, EventLoop::Clock::now() + 10ms).kind,
              Kind::timed_out);
    // Exactly one, although output still claims to be pending: the wait flushes before it sleeps
    // and does not keep flushing until the deadline.
    EXPECT_EQ(flushes, 1);
    // The output is a local, while the loop belongs to the fixture and lives longer, so it must be
    // taken out before it is destroyed.
    loop.remove_buffered_output(output);
}

TEST_F(Loop, AHangUpNotedEndsTheNextWait) {
    Pipe input;
    loop.note_hang_up();
    EXPECT_EQ(loop.wait_for(Watch{input.read}).kind, Kind::hang_up);
    // No signal was sent: a noted hang-up is recorded as if SIGHUP had come, so callers find one
    // ending reason for both.
    EXPECT_EQ(loop.ending_signal(), SIGHUP);
}

// Turns "<W>" into a reported window of 40x100, answers "?" with "!" and encodes by doubling.
class ScriptedCodec final : public LinkCodec {
  public:
    std::string greeting() override { return "hello"; }
    void decode(std::string_view received, Decoded& out) override {
        // Each byte is handled alone and its result goes to its own field, so "a?WTb" gives the
        // keys "ab", the reply "!", a window and a terminal type.
        for (char c : received) {
            if (c == 'W') {
                out.window = TerminalSize{40, 100};
            } else if (c == '?') {
                out.replies += '!';
            } else if (c == 'T') {
                out.terminal_type = "ansi";
            } else {
                out.keys += c;
            }
        }
    }
    // Doubling makes encoded bytes easy to tell from the greeting and replies, which must go out
    // as they are.
    void encode(std::string_view bytes, std::string& out) override {
        for (char c : bytes)
            out.append(2, c);
    }
};

TEST_F(Loop, TheConsoleLinkDecodesWhatArrivesAndEncodesWhatGoesOut) {
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    ScriptedCodec codec;
    // One socket serves as both input and output, as on a network connection.
    ConsoleLink link(loop, {fds[0], fds[0]}, codec);
    std::vector<Event> seen;
    loop.set_listener([&](const Event& event) { seen.push_back(event); });

    ASSERT_EQ(::write(fds[1], "a?WTb", 5), 5);
    ASSERT_EQ(loop.wait_for(Watch{link.input_fd()}).kind, Kind::readable);
    std::string keys;
    ASSERT_TRUE(link.receive(keys));
    EXPECT_EQ(keys, "ab");
    link.write("xy");
    char sent[32] = {};
    // The read is an argument, so it fills the buffer before the string is built from it. The far
    // end has not read until now, so greeting, reply and output arrive joined: "hello", "!",
    // "xxyy".
    EXPECT_EQ(std::string(sent, ::read(fds[1], sent, sizeof sent)), "hello!xxyy")
        << "the greeting, the reply as it is, the output encoded";

    // What receive decoded besides keys is handed to the listener by the loop's next wait, in the
    // order window, then terminal type.
    EXPECT_EQ(loop.wait_for(Watch{link.input_fd()}, EventLoop::Clock::now()).kind, Kind::timed_out);
    ASSERT_EQ(seen.size(), 2U);
    EXPECT_EQ(seen[0].kind, Kind::resized);
    ASSERT_TRUE(seen[0].size.has_value());
    EXPECT_EQ(seen[0].size->cols, 100);
    EXPECT_EQ(seen[1].kind, Kind::terminal_type);
    EXPECT_EQ(seen[1].text, "ansi");

    ::close(fds[1]);
    ASSERT_EQ(loop.wait_for(Watch{link.input_fd()}).kind, Kind::readable);
    EXPECT_FALSE(link.receive(keys)) << "the console has gone";
    ::close(fds[0]);
}

// A board's socket is shared with the board, which needs it blocking after the door: the link
// leaves its flags alone, and still never waits inside a read or a write.
TEST_F(Loop, TheConsoleLinkOnABoardsSocketNeitherBlocksNorChangesItsFlags) {
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    const int flags = ::fcntl(fds[0], F_GETFL);
    // The test means something only if the socket starts out blocking; otherwise the first receive
    // could not block anyway.
    ASSERT_EQ(flags & O_NONBLOCK, 0);
    EventLoop strict(signals, 100ms);
    PassThroughCodec codec;
    ConsoleLink::Descriptors board{fds[0], fds[0]};
    board.socket = true;
    ConsoleLink link(strict, board, codec);

    std::string keys;
    // On a blocking socket a plain read would stop here for good, as nothing has been sent.
    EXPECT_TRUE(link.receive(keys)) << "nothing there yet: no wait, and the caller is still on";
    EXPECT_EQ(keys, "");
    ASSERT_EQ(::write(fds[1], "k", 1), 1);
    EXPECT_TRUE(link.receive(keys));
    EXPECT_EQ(keys, "k");
    // The caller reads nothing: after the stall limit the link gives up instead of blocking.
    link.write(std::string(8 << 20, 'x'));
    // Eight mebibytes are far more than the socket buffers hold, so the write stalls and the 100
    // ms limit of strict decides.
    EXPECT_TRUE(link.gone());
    // Status flags belong to the open file description, so a change here would be seen by every
    // process that shares the socket.
    EXPECT_EQ(::fcntl(fds[0], F_GETFL), flags);
    ::close(fds[0]);
    ::close(fds[1]);
}

}  // namespace
}  // namespace platform
