// Lines for whoever runs the program: a standard error that takes nothing does not hold up the
// end of a run, and under inetd, where standard error is the caller's socket, they go to the
// system log while the caller hears one plain line.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>

#include "tests/support/polling.hpp"
#include "tests/terminal/private_system_log.hpp"
#include "tests/terminal/program_fixture.hpp"
#include "tests/terminal/telnet_session.hpp"
#include "tests/terminal/terminal_harness.hpp"

namespace terminal_test {
namespace {

using namespace std::chrono_literals;
using test_support::eventually;

// A named pipe that this test holds open for reading and never reads, filled to the brim.
class FullPipe {
  public:
    explicit FullPipe(const std::string& path) {
        if (::mkfifo(path.c_str(), 0600) != 0) return;
        reader_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        const int filler = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (filler < 0) return;
        const std::string block(4096, 'e');
        std::size_t total = 0;
        for (ssize_t n = 0; (n = ::write(filler, block.data(), block.size())) > 0;)
            total += static_cast<std::size_t>(n);
        // What a ready pipe still takes at once is below one byte now.
        while (::write(filler, "e", 1) == 1)
            ++total;
        ::close(filler);
        full_ = total > 0;
    }
    ~FullPipe() {
        if (reader_ >= 0) ::close(reader_);
    }
    FullPipe(const FullPipe&) = delete;
    FullPipe& operator=(const FullPipe&) = delete;
    bool full() const { return reader_ >= 0 && full_; }

  private:
    int reader_ = -1;
    bool full_ = false;
};

// The system's words for ALD.APP go to standard error, which takes nothing; the signal that
// comes meanwhile still ends the run at once, with the terminal given back.
TEST(OperatorLines, AFullStandardErrorDoesNotHoldUpATerminatingSignal) {
    WorkFolder folder;
    folder.write("aldoran.add", "Join us!\r\n");
    ASSERT_EQ(::mkdir((folder.path() + "/ALD.APP").c_str(), 0755), 0);
    FullPipe errors(folder.path() + "/.stderr");
    ASSERT_TRUE(errors.full());
    SessionOptions options = program_in(folder);
    options.stderr_to_pty = false;
    options.stderr_file = folder.path() + "/.stderr";
    TerminalSession session(options);
    ASSERT_TRUE(session.wait_until([](const TerminalSession& s) {
        return s.cursor_visible() && s.screen_text().find("Press Any Key") != std::string::npos;
    })) << session.screen_text();
    session.type("\rhandle\r");
    ASSERT_TRUE(session.wait_for_text("Short Handle: ")) << session.screen_text();
    // The file is opened after this answer; its failure is told on standard error.
    session.type("short\r");
    ASSERT_TRUE(eventually([&] { return process_state(session.pid()) == 'S'; }, 5s));
    ASSERT_EQ(::kill(session.pid(), SIGTERM), 0);
    // Well within the five seconds that a line may wait for room when no signal has come.
    EXPECT_TRUE(eventually(
        [&] {
            const char state = process_state(session.pid());
            return state == 'Z' || state == 0;
        },
        3s))
        << "still running after SIGTERM\n"
        << session.screen_text();
    EXPECT_EQ(session.wait_exit(), 128 + SIGTERM);
    EXPECT_TRUE(session.child_terminal_modes().c_lflag & ICANON) << "modes not given back";
}

class UnderInetd : public ::testing::TestWithParam<PrivateSystemLog::Kind> {};

// As inetd starts a server: the socket is all three standard streams. The program gets a /dev
// of its own whose log is the test's listener, so no system log daemon is needed; the log
// listens on a datagram socket, as most do, or on a stream socket, as some do.
TEST_P(UnderInetd, ARefusedStartIsLoggedAndTheCallerHearsOneLine) {
    WorkFolder folder;
    folder.write("aldoran.ini", "[upload]\naccount = ALDORAN\nvelvet = 1\n");
    PrivateSystemLog log(folder.path() + "/log", GetParam());
    if (!log.usable()) GTEST_SKIP() << "no mount namespace for a private /dev/log";
    TelnetOptions options;
    options.argv = log.around({build_dir_binary()});
    options.cwd = folder.path();
    options.terminal_type = "ANSI";
    options.stderr_to_socket = true;
    TelnetSession session(options);
    EXPECT_EQ(session.wait_exit(), 78);
    const std::string logged = log.wait_for("velvet", 5s);
    EXPECT_NE(logged.find("aldoran["), std::string::npos) << logged;
    EXPECT_NE(logged.find("aldoran.ini, line 3: unknown setting velvet in [upload]"),
              std::string::npos)
        << logged;
    EXPECT_EQ(session.data(), "This door is not set up correctly; please tell the sysop.\r\n");
    EXPECT_EQ(session.commands(), "") << "no greeting for a door that does not open";
}

INSTANTIATE_TEST_SUITE_P(OperatorLines, UnderInetd,
                         ::testing::Values(PrivateSystemLog::Kind::datagram,
                                           PrivateSystemLog::Kind::stream),
                         [](const auto& info) {
                             return std::string(info.param == PrivateSystemLog::Kind::stream
                                                    ? "stream_log"
                                                    : "datagram_log");
                         });

// A board that runs its door on a pseudo-terminal gives it the caller's terminal as standard
// error too: with a drop file, the operator's line goes to the system log, and the caller sees
// one plain line instead of the board's paths.
TEST(OperatorLines, OnTheCallersTerminalARefusedStartIsLoggedAndTheCallerSeesOneLine) {
    WorkFolder folder;
    folder.write("aldoran.add", "Join us!\r\n");
    // Telnet on descriptor 9, which the board has not left open.
    folder.write("door32.sys",
                 "2\r\n9\r\n115200\r\nBoard\r\n4\r\nAnn Caller\r\nann\r\n100\r\n"
                 "30\r\n1\r\n2\r\n");
    PrivateSystemLog log(folder.path() + "/log");
    if (!log.usable()) GTEST_SKIP() << "no mount namespace for a private /dev/log";
    SessionOptions options = program_in(folder);
    options.argv = log.around({build_dir_binary(), "-D", folder.path() + "/door32.sys"});
    TerminalSession session(options);
    EXPECT_EQ(session.wait_exit(), 78);
    const std::string logged = log.wait_for("descriptor 9", 5s);
    EXPECT_NE(logged.find("door32.sys, line 2: descriptor 9 is not open"), std::string::npos)
        << logged;
    EXPECT_EQ(session.row_text(1).find("This door is not set up correctly; please tell the sysop."),
              0u)
        << session.screen_text();
    EXPECT_EQ(session.screen_text().find("door32"), std::string::npos) << session.screen_text();
}

}  // namespace
}  // namespace terminal_test
