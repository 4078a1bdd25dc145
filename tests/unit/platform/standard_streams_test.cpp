// Standard output collected into blocks and written when the program would wait, and standard
// input read through the loop; on pipes.

#include "platform/standard_streams.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>

#include "platform/interrupted.hpp"
#include "tests/support/test_pipe.hpp"

namespace platform {
namespace {

using test_support::Pipe;

class Streams : public ::testing::Test {
  protected:
    SignalEvents signals;
    EventLoop loop{signals};
};

TEST_F(Streams, OutputWaitsForTheNextWaitThatWouldBlockAndKeepsItsOrder) {
    Pipe out;
    Pipe in;
    StandardOutput output(loop, out.write);
    StandardInput input(loop, in.read);
    // One byte per write, so that the text can arrive whole and in order only if the pieces were
    // collected.
    for (char c : std::string("bell\a"))
        output.write(std::string(1, c));
    EXPECT_EQ(out.drain(), "") << "written before the program waited";
    ASSERT_EQ(::write(in.write, "k", 1), 1);
    EXPECT_EQ(input.read_byte(), 'k');
    EXPECT_EQ(out.drain(), "") << "the input was there: no wait";
    // Nothing to watch and a deadline still ahead: this wait has to sleep, so it flushes first.
    EXPECT_EQ(loop.wait({}, EventLoop::Clock::now() + std::chrono::milliseconds(10)).kind,
              Event::Kind::timed_out);
    EXPECT_EQ(out.drain(), "bell\a");
    // A full block goes out without a wait.
    ::fcntl(out.write, F_SETPIPE_SZ, 1 << 20);
    // More than a pipe's usual 65536 bytes, hence the larger pipe set above: nobody reads during
    // the write, and it would stall.
    output.write(std::string(70000, 'x'));
    EXPECT_EQ(out.drain().size(), 70000U);
}

TEST_F(Streams, AReaderThatHasGoneIsAHangUpAndTakesNothingMore) {
    Pipe out;
    StandardOutput output(loop, out.write);
    ::close(out.read);
    // The number no longer belongs to this pipe and must not be used again.
    out.read = -1;
    output.write("anyone?");
    output.flush();
    EXPECT_TRUE(output.gone());
    EXPECT_EQ(loop.ending_signal(), SIGHUP);
    Pipe in;
    StandardInput input(loop, in.read);
    // The input pipe is open and empty. The hang-up noted by the output's flush is what ends this
    // read, through the loop they share.
    EXPECT_THROW(input.read_byte(), Interrupted) << "the next wait ends the run";
}

}  // namespace
}  // namespace platform
