// Real programs on a pseudo-terminal: what they see of it, what comes back from them, and when
// the wait is over.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "platform/console_link.hpp"
#include "platform/event_loop.hpp"
#include "platform/process_runner.hpp"

namespace platform {
namespace {

// Collects everything the program prints for the tests to compare. The empty string returned from
// output() means this receiver has nothing to send back.
struct Recorded : PseudoTerminalOutput {
    std::string output(std::string_view bytes) override {
        text.append(bytes);
        return {};
    }
    void pause() override {}
    std::string text;
};

class PseudoTerminalRun : public ::testing::Test {
  protected:
    // Each call builds a new runner on the fixture's loop and returns once the wait for the shell
    // is over, so out.text can be examined straight after it. The result tells whether the program
    // started, not how it ended.
    StartFailure run(const std::string& script, PseudoTerminalConsole console = {},
                     TerminalSize size = {25, 80}) {
        PosixProcessRunner runner(loop, std::move(console));
        return runner.run_on_pseudo_terminal("/bin/sh", {"/bin/sh", "-c", script}, size, out);
    }

    // Declared before the loop, which is constructed from it and must be destroyed first.
    SignalEvents signals;
    EventLoop loop{signals};
    Recorded out;
};

std::set<std::string> words(const std::string& text) {
    std::istringstream in(text);
    std::set<std::string> found;
    for (std::string word; in >> word;)
        found.insert(word);
    return found;
}

TEST_F(PseudoTerminalRun, TheProgramHasATerminalOfItsOwnOfTheGivenSize) {
    // Left open across exec by mistake, it would show in the program's descriptors.
    const int leaked = ::open("/dev/null", O_RDONLY);
    // Descriptors 0 to 2 belong to the standard streams; a lower number here would make the leak
    // check below meaningless.
    ASSERT_GE(leaked, 3);
    ASSERT_EQ(run("stty size </dev/tty; ls /proc/self/fd", {}, {30, 90}), StartFailure::none);
    ::close(leaked);
    // The terminal turns the newline from stty into "\r\n", so the size line is 5 + 2 = 7
    // characters and the listing from ls starts at index 7.
    EXPECT_EQ(out.text.substr(0, 7), "30 90\r\n") << "its controlling terminal is the new one";
    EXPECT_EQ(words(out.text.substr(7)), (std::set<std::string>{"0", "1", "2", "3"}))
        << "only the standard streams and ls's own directory";
}

// The signals a /proc/<pid>/status mask line ("SigIgn:\t<hex>") holds, leaving out those the C
// library keeps for itself below SIGRTMIN: posix_spawn leaves them ignored, and no program can
// name them.
std::uint64_t usable_signals_in(const std::string& text, const std::string& field) {
    const auto at = text.find(field + ":");
    // A missing line gives all bits set, so a caller that expects 0 fails instead of passing on
    // absent output.
    if (at == std::string::npos) return ~std::uint64_t{0};
    // The offset skips the field name and its colon; stoull itself skips the tab before the
    // hexadecimal digits.
    std::uint64_t mask = std::stoull(text.substr(at + field.size() + 1), nullptr, 16);
    // Signal s is bit s - 1 of the mask. With SIGRTMIN at 34 the loop clears bits 31 and 32, for
    // signals 32 and 33.
    for (int s = 32; s < SIGRTMIN; ++s)
        mask &= ~(std::uint64_t{1} << (s - 1));
    return mask;
}

TEST_F(PseudoTerminalRun, TheProgramStartsWithDefaultSignalActionsAndNoneBlocked) {
    // This process ignores SIGPIPE and SIGXFSZ and handles the terminating signals (the fixture's
    // SignalEvents); a blocked signal is added for the run.
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR2);
    sigset_t saved;
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &blocked, &saved), 0);
    // Not through the shell, which empties its mask itself.
    PosixProcessRunner runner(loop);
    // The result is kept and checked only after the old mask is back, so a failed assertion cannot
    // leave SIGUSR2 blocked for later tests.
    const StartFailure started = runner.run_on_pseudo_terminal(
        "/bin/grep", {"grep", "-E", "^Sig(Blk|Ign)", "/proc/self/status"}, {25, 80}, out);
    ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    ASSERT_EQ(started, StartFailure::none);
    EXPECT_EQ(usable_signals_in(out.text, "SigBlk"), 0u) << out.text;
    EXPECT_EQ(usable_signals_in(out.text, "SigIgn"), 0u) << out.text;
}

TEST_F(PseudoTerminalRun, EveryByteIsReadBeforeTheWaitEnds) {
    // The output has no newline, so the terminal adds no carriage returns and the comparison can
    // be exact. At 300000 bytes it takes many reads, and the last of them may still be waiting
    // when the shell has exited.
    ASSERT_EQ(run("head -c 300000 /dev/zero | tr '\\0' x"), StartFailure::none);
    EXPECT_EQ(out.text, std::string(300000, 'x'));
}

TEST_F(PseudoTerminalRun, AProgramLeftRunningWithTheTerminalDoesNotHoldUpTheEnd) {
    ASSERT_EQ(run("sleep 60 & echo $!"), StartFailure::none);
    // The shell prints the sleeper's process number; atoi stops at the carriage return that
    // follows it.
    const pid_t sleeper = std::atoi(out.text.c_str());
    ASSERT_GT(sleeper, 0) << out.text;
    // Signal 0 delivers nothing and just tests that the process exists. The sleeper still has the
    // terminal open, so a wait for end of file there would have lasted the full minute.
    EXPECT_EQ(::kill(sleeper, 0), 0) << "the wait ended while the sleeper still ran";
    ::kill(sleeper, SIGKILL);
}

TEST_F(PseudoTerminalRun, KeysReachTheProgramThroughTheTerminalsLineDiscipline) {
    const struct {
        const char* keys;
        const char* shown;
        bool read;
    } cases[] = {
        {"hello\r", "got hello", true},
        {"\x03", "^C", false},  // the interrupt key stops the program, not this process
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        out.text.clear();
        int keys[2];
        ASSERT_EQ(::pipe(keys), 0);
        // The keys are in the pipe before the program starts, so the link finds them without a
        // second thread to type them.
        ASSERT_EQ(::write(keys[1], c.keys, std::char_traits<char>::length(c.keys)),
                  static_cast<ssize_t>(std::char_traits<char>::length(c.keys)));
        PassThroughCodec codec;
        ConsoleLink link(loop, {keys[0], keys[1]}, codec);
        PseudoTerminalConsole console;
        console.keys = &link;
        EXPECT_EQ(run("read line; echo \"got $line\"", console), StartFailure::none);
        ::close(keys[0]);
        ::close(keys[1]);
        EXPECT_NE(out.text.find(c.shown), std::string::npos) << out.text;
        // The terminal echoes "hello" by itself, so "got" is the proof that the shell read the
        // line. After the interrupt key the shell dies in read and never reaches echo.
        EXPECT_EQ(out.text.find("got") != std::string::npos, c.read) << out.text;
    }
}

TEST_F(PseudoTerminalRun, AProgramThatCannotStartIsReportedAsSuch) {
    namespace fs = std::filesystem;
    const fs::path folder =
        fs::temp_directory_path() / ("aldoran-pty-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    std::ofstream(folder / "text") << "just some words\n";
    // With the execute bit set, the text file gets past the permission check and fails because its
    // contents are no program format.
    fs::permissions(folder / "text", fs::perms::owner_all);
    const struct {
        std::string program;
        StartFailure failure;
    } cases[] = {
        {(folder / "missing").string(), StartFailure::cannot_start},
        {(folder / "text").string(), StartFailure::cannot_start},  // executable, but no program
        {folder.string(), StartFailure::cannot_start},
        {"/bin/true", StartFailure::none},
    };
    // Both ways of running must agree on each row, /bin/true being the one that shows a good start
    // is not reported as a failure.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        PosixProcessRunner runner(loop);
        EXPECT_EQ(runner.run_on_pseudo_terminal(c.program, {c.program}, {25, 80}, out), c.failure);
        EXPECT_EQ(runner.run_and_wait(c.program, {c.program}), c.failure);
    }
    EXPECT_EQ(out.text, "") << "a failed start prints nothing";
    fs::remove_all(folder);
}

}  // namespace
}  // namespace platform
