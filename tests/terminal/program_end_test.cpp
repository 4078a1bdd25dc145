// Every way out of the program as a full run: what the terminal shows at the end, the exit
// status, what ALD.APP holds, and the terminal as the program leaves it.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/polling.hpp"
#include "tests/support/text.hpp"
#include "tests/terminal/program_fixture.hpp"
#include "tests/terminal/terminal_harness.hpp"

namespace terminal_test {
namespace {

using namespace std::chrono_literals;
using test_support::eventually;
using test_support::trimmed;

const std::string kAddress = "at address [0-9A-F]{4}:[0-9A-F]{4}";
const std::string kPrompt = "Hit any key to return to system";
const std::string kTitleWait = "Press Any Key to Begin...";
const std::string kGeneral = "hh\rsh\rreal\r19\rst\rci\rsa\rph\rwh\r";
const std::string kGeneralLines = "hh\r\nsh\r\nreal\r\n19\r\nst\r\nci\r\nwh\r\nsa\r\nph\r\n";

std::string repeated(const std::string& text, int times) {
    std::string result;
    for (int i = 0; i < times; ++i)
        result += text;
    return result;
}

// The rows just above the cursor, each matched whole by its pattern.
void expect_rows_above_cursor(const TerminalSession& session,
                              const std::vector<std::string>& patterns) {
    const int first = session.cursor_row() - static_cast<int>(patterns.size());
    ASSERT_GE(first, 1) << session.screen_text();
    for (std::size_t i = 0; i < patterns.size(); ++i) {
        const int row = first + static_cast<int>(i);
        EXPECT_TRUE(std::regex_match(trimmed(session.row_text(row)), std::regex(patterns[i])))
            << "row " << row << ": \"" << trimmed(session.row_text(row)) << "\"\n"
            << session.screen_text();
    }
}

void expect_terminal_given_back(const TerminalSession& session) {
    EXPECT_TRUE(session.cursor_visible());
    const termios modes = session.child_terminal_modes();
    EXPECT_TRUE(modes.c_lflag & ICANON);
    EXPECT_TRUE(modes.c_lflag & ECHO);
    EXPECT_TRUE(modes.c_lflag & ISIG);
}

// Until the program waits for the reply at the title, the advert shown.
bool wait_for_title(TerminalSession& session) {
    return session.wait_until([](const TerminalSession& s) {
        return s.cursor_visible() && s.screen_text().find(kTitleWait) != std::string::npos;
    });
}

// The program under a file-size limit of one 512-byte block, standing in for a full disk; the
// limit would stop a redirected standard output as well, so that stays on the terminal.
std::vector<std::string> under_full_disk() {
    return {"/bin/sh", "-c", "ulimit -f 1; exec \"$0\"", build_dir_binary()};
}

// General answers whose first 512 bytes reach the file before the rest fails at the close.
const std::string kLongAnswers = std::string(250, 'a') + "\r" + std::string(250, 'b') + "\r" +
                                 std::string(100, 'c') + "\rage\rst\rci\rsa\rph\rwh\r";
const std::string kWhatReachesTheFullDisk =
    std::string(250, 'a') + "\r\n" + std::string(250, 'b') + "\r\n" + std::string(8, 'c');

struct WayOut {
    const char* name;
    std::vector<std::string> argv;     // empty: the program itself
    std::string typed;                 // once the title waits for its reply
    std::optional<std::string> input;  // redirected standard input instead of keys
    std::vector<std::string> last_rows;
    bool closing_prompt;
    int status;
    std::optional<std::string> file;
};

void PrintTo(const WayOut& c, std::ostream* os) {
    *os << c.name;
}

class WaysOut : public ::testing::TestWithParam<WayOut> {
  protected:
    void SetUp() override { folder.write("aldoran.add", "Join us!\r\n"); }
    WorkFolder folder;
};

TEST_P(WaysOut, EndAsTheyShould) {
    const WayOut& c = GetParam();
    SessionOptions options = program_in(folder);
    if (!c.argv.empty()) options.argv = c.argv;
    if (c.input) {
        options.stdin_from_pty = false;
        options.stdin_bytes = c.input;
    }
    TerminalSession session(options);
    if (!c.input) {
        ASSERT_TRUE(wait_for_title(session)) << session.screen_text();
        EXPECT_FALSE(session.child_terminal_modes().c_lflag & ISIG) << "Ctrl-C is a key";
        session.type(c.typed);
    }
    if (c.closing_prompt) {
        // One key typed as soon as the prompt shows ends the run.
        EXPECT_EQ(session.answer_closing_prompt("q"), c.status) << session.screen_text();
    } else {
        EXPECT_EQ(session.wait_exit(), c.status);
    }
    expect_rows_above_cursor(session, c.last_rows);
    EXPECT_EQ(trimmed(session.row_text(session.cursor_row())), "");
    EXPECT_EQ(session.cursor_col(), 1);
    if (!c.closing_prompt) {
        EXPECT_EQ(session.output_bytes().find(kPrompt), std::string::npos);
    }
    expect_terminal_given_back(session);
    if (c.file) {
        EXPECT_EQ(folder.read("ALD.APP"), c.file);
    }
}

INSTANTIATE_TEST_SUITE_P(
    FullRuns, WaysOut,
    ::testing::Values(WayOut{"closing_screen",
                             {},
                             "\r" + kGeneral + "2\r" + std::string(10, '\r') + "\r",
                             std::nullopt,
                             {"Join us!"},
                             false,
                             0,
                             kGeneralLines + " 2 \r\n" + repeated("\r\n", 10)},
                      WayOut{"refused_role",
                             {},
                             "\r" + kGeneral + "5\r",
                             std::nullopt,
                             {"When you get smarter try again\\."},
                             false,
                             0,
                             kGeneralLines},
                      WayOut{"full_disk_at_the_last_close",
                             under_full_disk(),
                             "\r" + kLongAnswers + "5\r",
                             std::nullopt,
                             {"When you get smarter try again\\.", "",
                              "Disk full in module ALDO     " + kAddress, "", kPrompt},
                             true,
                             61,
                             kWhatReachesTheFullDisk},
                      WayOut{"input_ending_in_a_reply",
                             {},
                             "",
                             // Characters still waiting to go into the reply are dropped.
                             "\rhandle\rsh\rreal",
                             {"Handle: handle", "Short Handle: sh", "Real Name:",
                              "Input past end of file in module ALDO     " + kAddress},
                             false,
                             62,
                             ""},
                      WayOut{"break_in_a_reply",
                             {},
                             "\rGlim\x03",
                             std::nullopt,
                             {"Handle: Glim\\*Break\\*", kPrompt},
                             true,
                             0,
                             std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FullDisk, WithOutputRedirectedIsReportedThereWithoutAPrompt) {
    WorkFolder folder;
    SessionOptions options = program_in(folder);
    // Through a pipe, so that the limit applies to ALD.APP and not to the output's file.
    options.argv = {"/bin/sh", "-c", "{ (ulimit -f 1; exec \"$0\"); echo $? >status; } | cat",
                    build_dir_binary()};
    options.stdout_to_pty = false;
    options.stdout_file = folder.path() + "/.stdout";
    TerminalSession session(options);
    ASSERT_TRUE(eventually(
        [&] { return folder.read(".stdout").value_or("").find(kTitleWait) != std::string::npos; },
        10s, [&](auto time) { session.read_for(time); }));
    session.type("\r" + kLongAnswers + "5\r");
    ASSERT_TRUE(session.wait_exit().has_value()) << "no key is waited for";
    EXPECT_EQ(folder.read("status"), "61\n");
    const std::string output = folder.read(".stdout").value_or("");
    EXPECT_TRUE(std::regex_search(
        output,
        std::regex("When you get smarter try again\\.\r\n\r\nDisk full in module ALDO     " +
                   kAddress + "\r\n$")))
        << output;
    EXPECT_EQ(output.find(kPrompt), std::string::npos);
    EXPECT_EQ(session.output_bytes().find(kPrompt), std::string::npos);
    EXPECT_EQ(folder.read("ALD.APP"), kWhatReachesTheFullDisk);
    expect_terminal_given_back(session);
}

struct SignalCase {
    const char* name;
    int signal_number;
    bool line_dropped;  // the terminal itself goes away
};

void PrintTo(const SignalCase& c, std::ostream* os) {
    *os << c.name;
}

class Signals : public ::testing::TestWithParam<SignalCase> {};

// At the role menu the nine general lines wait in the channel's buffer: only the end's close
// brings them to the file.
TEST_P(Signals, CloseTheFileAndGiveTheTerminalBack) {
    const SignalCase& c = GetParam();
    WorkFolder folder;
    TerminalSession session(program_in(folder));
    ASSERT_TRUE(wait_for_title(session));
    session.type("\r" + kGeneral);
    ASSERT_TRUE(session.wait_until([](const TerminalSession& s) {
        return s.cursor_visible() && s.row_text(s.cursor_row()).starts_with("You want to be a: ");
    })) << session.screen_text();
    EXPECT_EQ(folder.read("ALD.APP"), "");
    if (c.line_dropped) {
        session.hang_up();
    } else {
        ASSERT_EQ(::kill(session.pid(), c.signal_number), 0);
    }
    EXPECT_EQ(session.wait_exit(), 128 + c.signal_number);
    EXPECT_EQ(folder.read("ALD.APP"), kGeneralLines);
    if (c.line_dropped) return;
    EXPECT_EQ(session.output_bytes().find(kPrompt), std::string::npos);
    expect_terminal_given_back(session);
}

INSTANTIATE_TEST_SUITE_P(
    AtTheRoleMenu, Signals,
    ::testing::Values(
        SignalCase{"hang_up", SIGHUP, false}, SignalCase{"terminate", SIGTERM, false},
        SignalCase{"interrupt", SIGINT, false}, SignalCase{"quit", SIGQUIT, false},
        SignalCase{"cpu_time_limit", SIGXCPU, false}, SignalCase{"alarm", SIGALRM, false},
        SignalCase{"user_1", SIGUSR1, false}, SignalCase{"user_2", SIGUSR2, false},
        // The rarer signals that end a process as well.
        SignalCase{"virtual_timer", SIGVTALRM, false},
        SignalCase{"profiling_timer", SIGPROF, false}, SignalCase{"power_failure", SIGPWR, false},
        SignalCase{"stack_fault", SIGSTKFLT, false},
        SignalCase{"input_output_possible", SIGIO, false},
        SignalCase{"bad_system_call", SIGSYS, false}, SignalCase{"trap", SIGTRAP, false},
        SignalCase{"first_real_time", SIGRTMIN, false},
        SignalCase{"last_real_time", SIGRTMAX, false}, SignalCase{"line_dropped", SIGHUP, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The bytes typed on the program's terminal that it has taken in and nobody has read.
int typed_ahead(pid_t pid) {
    const std::string terminal = "/proc/" + std::to_string(pid) + "/fd/1";
    const int fd = ::open(terminal.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    int waiting = -1;
    if (::ioctl(fd, FIONREAD, &waiting) != 0) waiting = -1;
    ::close(fd);
    return waiting;
}

TEST(CtrlC, TypedWhileInputIsRedirectedIsNoSignal) {
    WorkFolder folder;
    const std::string fifo = folder.path() + "/replies";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Held open for writing, so the program waits for replies instead of meeting their end.
    const int replies = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(replies, 0);
    SessionOptions options = program_in(folder);
    options.stdin_from_pty = false;
    options.stdin_file = fifo;
    TerminalSession session(options);
    ASSERT_TRUE(session.wait_for_text(kTitleWait));
    EXPECT_FALSE(session.child_terminal_modes().c_lflag & ISIG);
    session.type("\x03");
    // The terminal takes typed bytes in on its own time; until it has, the key could still meet
    // the modes given back at the end.
    ASSERT_TRUE(eventually([&] { return typed_ahead(session.pid()) == 1; }, 10s,
                           [&](auto time) { session.read_for(time); }))
        << "Ctrl-C waits unread on the terminal";
    const std::string rest = "\r" + kGeneral + "5\r";
    ASSERT_EQ(::write(replies, rest.data(), rest.size()), static_cast<ssize_t>(rest.size()));
    EXPECT_EQ(session.wait_exit(), 0);
    ::close(replies);
    EXPECT_NE(session.screen_text().find("When you get smarter try again."), std::string::npos);
    expect_terminal_given_back(session);
}

TEST(CtrlC, TypedWhileOutputIsRedirectedIsTheBreak) {
    WorkFolder folder;
    SessionOptions options = program_in(folder);
    options.stdout_to_pty = false;
    options.stdout_file = folder.path() + "/.stdout";
    TerminalSession session(options);
    ASSERT_TRUE(eventually(
        [&] { return folder.read(".stdout").value_or("").find(kTitleWait) != std::string::npos; },
        10s, [&](auto time) { session.read_for(time); }));
    EXPECT_FALSE(session.child_terminal_modes().c_lflag & ISIG);
    session.type("\rGlim\x03");
    EXPECT_EQ(session.wait_exit(), 0) << "no key is waited for";
    const std::string output = folder.read(".stdout").value_or("");
    EXPECT_TRUE(output.ends_with("Handle: *Break*")) << output;
    expect_terminal_given_back(session);
}

TEST(Crash, OfTheProgramPutsTheTerminalBack) {
    WorkFolder folder;
    TerminalSession session(program_in(folder));
    ASSERT_TRUE(wait_for_title(session));
    ASSERT_EQ(::kill(session.pid(), SIGSEGV), 0);
    EXPECT_EQ(session.wait_exit(), 255);
    expect_terminal_given_back(session);
}

struct CrashCase {
    const char* failure;
    std::string code;  // empty: the crash has no report of its own
    std::string text;
};

void PrintTo(const CrashCase& c, std::ostream* os) {
    *os << c.failure;
}

class Crashes : public ::testing::TestWithParam<CrashCase> {};

TEST_P(Crashes, PutTheTerminalBackAndReportWhatTheyCan) {
    const CrashCase& c = GetParam();
    SessionOptions options;
    options.argv = {ALDORAN_CRASH_PROBE_PATH, c.failure};
    TerminalSession session(options);
    EXPECT_EQ(session.wait_exit(), 255);
    EXPECT_EQ(trimmed(session.row_text(3)), "probe ready");
    if (c.code.empty()) {
        EXPECT_EQ(trimmed(session.row_text(4)), "");
        EXPECT_EQ(session.output_bytes().find("run-time error"), std::string::npos);
    } else {
        // Below the line the cursor was on, not at the top where a scroll-region reset puts it.
        EXPECT_EQ(trimmed(session.row_text(4)), "run-time error " + c.code);
        EXPECT_EQ(trimmed(session.row_text(5)), c.text);
        EXPECT_EQ(session.cursor_row(), 6);
    }
    EXPECT_EQ(session.cell(4, 1).fg, -1) << "the colour is reset";
    expect_terminal_given_back(session);
}

std::vector<CrashCase> crash_cases() {
    std::vector<CrashCase> cases{{"stack_overflow", "R6000", "- stack overflow"},
                                 {"abort", "", ""},
                                 {"segmentation_fault", "", ""}};
#if defined(__x86_64__) || defined(__i386__)  // elsewhere a division by zero does not trap
    cases.push_back({"integer_divide", "R6003", "- integer divide by 0"});
#endif
    return cases;
}

INSTANTIATE_TEST_SUITE_P(OfTheMachinery, Crashes, ::testing::ValuesIn(crash_cases()),
                         [](const auto& info) { return std::string(info.param.failure); });

}  // namespace
}  // namespace terminal_test
