/*
 * Checks the terminal harness itself by running short shell scripts in it and comparing what it
 * reports with what the script is known to send. A test builds SessionOptions, mostly through
 * shell(), changes fields before the TerminalSession is constructed, then waits for a screen state
 * or the exit and looks at cells, modes or raw bytes. Scripts that must be seen midway mostly stop
 * at a read until the test types Enter, so the order is wait, look, type; looking first would race
 * with the script. The process helpers read /proc and so need Linux.
 */
#include "tests/terminal/terminal_harness.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/support/text.hpp"

namespace terminal_test {
namespace {

using namespace std::chrono_literals;
using test_support::read_file;
using test_support::trimmed;

// Fields other than argv keep their defaults, so a test states just the setting it is about.
SessionOptions shell(const std::string& script) {
    SessionOptions options;
    options.argv = {"/bin/sh", "-c", script};
    return options;
}

// Unique per process, so copies of this test running side by side do not collide.
std::string temp_path(const std::string& name) {
    return testing::TempDir() + "harness_" + std::to_string(::getpid()) + "_" + name;
}

// The iterator's own descriptor on the directory is counted too. It adds the same to every call,
// so two results can be compared, but a single one is not an exact figure.
int open_descriptor_count() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count;
}

// A process that is gone or only waiting for its parent to reap it.
bool process_is_dead(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    // Once the process has been reaped its /proc entry is gone and the open fails.
    if (!stat) return true;
    std::string line;
    std::getline(stat, line);
    // The command name stands in parentheses and may itself hold spaces or a ')', so the last one
    // is searched for. In "123 (sleep) S 1" it is at index 10 and the state letter at 12.
    auto close_paren = line.rfind(')');
    // An empty or cut line counts as not dead, so a polling caller just looks again.
    return close_paren != std::string::npos && line.size() > close_paren + 2 &&
           line[close_paren + 2] == 'Z';
}

TEST(TerminalHarness, ShowsTextWhereTheCursorPutIt) {
    // The doubled backslash leaves \033 for the shell's printf to turn into ESC. Rows and columns
    // count from 1: X lands on row 10, column 20, and the cursor moves on to 21.
    TerminalSession session(shell("printf 'hello\\033[10;20HX'"));
    ASSERT_EQ(session.wait_exit(), 0);
    // Row text is padded to the full width: 5 letters and 75 blanks make 80.
    EXPECT_EQ(session.row_text(1), "hello" + std::string(75, ' '));
    EXPECT_EQ(session.cell(10, 20).text, "X");
    EXPECT_EQ(session.cell(10, 19).text, " ");
    EXPECT_EQ(session.cursor_row(), 10);
    EXPECT_EQ(session.cursor_col(), 21);
    EXPECT_EQ(session.rows(), 25);
    EXPECT_EQ(session.cols(), 80);
    std::string screen = session.screen_text();
    // 24 newlines for 25 rows: they separate the rows and do not end the last one.
    EXPECT_EQ(std::count(screen.begin(), screen.end(), '\n'), 24);
    EXPECT_THROW(session.cell(26, 1), std::out_of_range);
    EXPECT_THROW(session.cell(1, 81), std::out_of_range);
}

TEST(TerminalHarness, ReportsColoursAsSentWithBoldAndBlinkApart) {
    // Codes build on each other until a reset. C is bold with colour 3, not the bright 11, and D
    // gets its bold after its colour, so neither order may change the number. For F, 25 ends the
    // blinking and 39 the foreground while background 0 stays; 49 then clears that for G.
    TerminalSession session(
        shell("printf '\\033[31;44mA\\033[0m\\033[92mB\\033[1;33mC\\033[22;34m\\033[1mD"
              "\\033[0;5;97;40mE\\033[25;39mF\\033[49mG\\033[0m \\033[100;37mH\\033[0m'"));
    ASSERT_EQ(session.wait_exit(), 0);
    struct Expected {
        int col;
        const char* text;
        int fg, bg;
        bool bold, blink;
    };
    // -1 is the default colour, kept apart from 0, which is black. The bright codes count from 8:
    // 92 gives 10, 97 gives 15 and, as a background, 100 gives 8.
    const Expected cases[] = {
        {1, "A", 1, 4, false, false},   {2, "B", 10, -1, false, false},
        {3, "C", 3, -1, true, false},   {4, "D", 4, -1, true, false},
        {5, "E", 15, 0, false, true},   {6, "F", -1, 0, false, false},
        {7, "G", -1, -1, false, false}, {8, " ", -1, -1, false, false},
        {9, "H", 7, 8, false, false},   {10, " ", -1, -1, false, false},
    };
    for (const auto& expected : cases) {
        SCOPED_TRACE("column " + std::to_string(expected.col));
        CellView cell = session.cell(1, expected.col);
        EXPECT_EQ(cell.text, expected.text);
        EXPECT_EQ(cell.fg, expected.fg);
        EXPECT_EQ(cell.bg, expected.bg);
        EXPECT_EQ(cell.bold, expected.bold);
        EXPECT_EQ(cell.blink, expected.blink);
    }
}

TEST(TerminalHarness, DecodesUtf8Glyphs) {
    // Octal bytes of 3, 3, 2 and 1 per character: nine bytes must fill four cells.
    TerminalSession session(shell("printf '\\342\\226\\221\\342\\225\\224\\303\\251x'"));
    ASSERT_EQ(session.wait_exit(), 0);
    EXPECT_EQ(session.cell(1, 1).text, "░");
    EXPECT_EQ(session.cell(1, 2).text, "╔");
    EXPECT_EQ(session.cell(1, 3).text, "é");
    EXPECT_EQ(trimmed(session.row_text(1)), "░╔éx");
}

TEST(TerminalHarness, FollowsCursorVisibilityAndShape) {
    // Each read holds the script so that one cursor state can be seen before the next is sent.
    // Shape 4 is a steady underline and 5 a blinking bar.
    TerminalSession session(
        shell("printf '\\033[?25l'; read x; printf '\\033[?25h\\033[4 q'; read x; "
              "printf '\\033[5 q'; read x"));
    EXPECT_TRUE(session.wait_until([](const auto& s) { return !s.cursor_visible(); }));
    EXPECT_EQ(session.cursor_shape(), cursor_block);
    session.type("\r");
    EXPECT_TRUE(session.wait_until(
        [](const auto& s) { return s.cursor_visible() && s.cursor_shape() == cursor_underline; }));
    EXPECT_FALSE(session.cursor_blink());
    session.type("\r");
    EXPECT_TRUE(session.wait_until(
        [](const auto& s) { return s.cursor_shape() == cursor_bar && s.cursor_blink(); }));
    session.type("\r");
    EXPECT_EQ(session.wait_exit(), 0);
}

TEST(TerminalHarness, ReportsExitStatusOrSignal) {
    // A death by signal is reported as a shell does it, 128 plus the number: 143 for TERM and 137
    // for KILL. $$ is the shell itself, so the session's own child is what dies.
    const std::pair<const char*, int> cases[] = {
        {"exit 0", 0},
        {"exit 3", 3},
        {"kill -TERM $$", 128 + SIGTERM},
        {"kill -KILL $$", 128 + SIGKILL},
    };
    for (const auto& [script, status] : cases) {
        SCOPED_TRACE(script);
        TerminalSession session(shell(script));
        EXPECT_EQ(session.wait_exit(), status);
        EXPECT_TRUE(session.exited());
    }
}

TEST(TerminalHarness, StartsInCookedModeLikeAFreshTerminal) {
    TerminalSession session(shell("printf ready; read line"));
    ASSERT_TRUE(session.wait_for_text("ready"));
    // Taken while the script waits in read, before anything has changed the modes.
    struct termios modes = session.child_terminal_modes();
    EXPECT_TRUE(modes.c_lflag & ICANON);
    EXPECT_TRUE(modes.c_lflag & ECHO);
    EXPECT_TRUE(modes.c_lflag & ISIG);
    EXPECT_TRUE(modes.c_iflag & ICRNL);
    EXPECT_TRUE(modes.c_oflag & OPOST);
    EXPECT_TRUE(modes.c_oflag & ONLCR);
    EXPECT_EQ(modes.c_cc[VERASE], 0x7F);
}

TEST(TerminalHarness, TypedKeysReachTheProgramThroughTheLineDiscipline) {
    TerminalSession session(shell("read line; printf 'got<%s>' \"$line\""));
    // The text is typed in two parts because a hex escape takes in all hex digits that follow:
    // "\x7fc" would be one number, not DEL and a c. DEL erases the x, and Enter's \r reaches read
    // as a newline.
    session.type("abx\x7f");
    session.type("c\r");
    ASSERT_TRUE(session.wait_for_text("got<abc>"));
    EXPECT_EQ(trimmed(session.row_text(1)), "abc");
    EXPECT_EQ(trimmed(session.row_text(2)), "got<abc>");
    EXPECT_EQ(session.wait_exit(), 0);
}

TEST(TerminalHarness, SeesTheModesTheProgramLeavesBehind) {
    TerminalSession session(shell(
        "stty raw -echo; printf raw; dd bs=1 count=1 >/dev/null 2>&1; printf done; stty sane"));
    // The word is printed after stty has run, so seeing it means the new modes are in place.
    ASSERT_TRUE(session.wait_for_text("raw"));
    struct termios modes = session.child_terminal_modes();
    EXPECT_FALSE(modes.c_lflag & ICANON);
    EXPECT_FALSE(modes.c_lflag & ECHO);
    session.type("q");
    EXPECT_EQ(session.wait_exit(), 0);
    EXPECT_TRUE(session.wait_for_text("done"));
    // The modes can still be read after the program has ended, which is how a test sees whether
    // they were given back.
    modes = session.child_terminal_modes();
    EXPECT_TRUE(modes.c_lflag & ICANON);
    EXPECT_TRUE(modes.c_lflag & ECHO);
}

TEST(TerminalHarness, AnswersCursorPositionQueries) {
    // The answer ESC [5;7R is six bytes, which is what dd reads. Raw mode is needed because no
    // newline follows it, and ${r#?} drops the ESC so that the rest prints as plain text.
    TerminalSession session(
        shell("stty raw -echo; printf '\\033[5;7H\\033[6n'; r=$(dd bs=1 count=6 2>/dev/null); "
              "stty sane; printf '\\r\\nreply=%s' \"${r#?}\""));
    EXPECT_TRUE(session.wait_for_text("reply=[5;7R"));
    EXPECT_EQ(session.wait_exit(), 0);
}

TEST(TerminalHarness, ResizeReachesTheProgram) {
    // A shell runs a trap only once its foreground command is over, but a signal interrupts wait
    // at once. With a plain sleep the size could come up to five seconds late.
    TerminalSession session(
        shell("trap 'printf \"size=%s.\" \"$(stty size)\"' WINCH; printf ready; "
              "while :; do sleep 5 & wait $!; done"));
    // The trap is set before this word is printed; a resize sent earlier could go unnoticed, as
    // WINCH is ignored by default.
    ASSERT_TRUE(session.wait_for_text("ready"));
    session.resize(30, 100);
    EXPECT_TRUE(session.wait_for_text("size=30 100."));
    EXPECT_EQ(session.rows(), 30);
    EXPECT_EQ(session.cols(), 100);
    EXPECT_EQ(session.row_text(30).size(), 100u);
    EXPECT_EQ(session.cell(30, 100).text, " ");
}

TEST(TerminalHarness, RedirectedStreamsLeaveThePtyAsControllingTerminal) {
    std::string out = temp_path("stdout.txt");
    std::string err = temp_path("stderr.txt");
    // With no standard stream on the terminal, opening /dev/tty works only if the pty is the
    // controlling terminal of the session.
    SessionOptions options = shell(
        "read a; printf 'out<%s>' \"$a\"; printf 'err' >&2; [ -t 0 ] || printf 'tty' >/dev/tty");
    options.stdin_from_pty = false;
    options.stdin_bytes = "line\n";
    options.stdout_to_pty = false;
    options.stdout_file = out;
    options.stderr_to_pty = false;
    options.stderr_file = err;
    TerminalSession session(options);
    EXPECT_EQ(session.wait_exit(), 0);
    EXPECT_EQ(read_file(out), "out<line>");
    EXPECT_EQ(read_file(err), "err");
    EXPECT_EQ(session.output_bytes(), "tty");
    EXPECT_EQ(trimmed(session.row_text(1)), "tty");
    std::filesystem::remove(out);
    std::filesystem::remove(err);
}

TEST(TerminalHarness, StandardInputFromNullOrAFile) {
    std::string file = temp_path("stdin.txt");
    std::ofstream(file) << "from file\n";
    // With neither a file nor bytes given, read meets the end of input at once and the script
    // prints eof.
    for (const std::string& stdin_file : {std::string(), file}) {
        SCOPED_TRACE(stdin_file);
        SessionOptions options = shell("if read a; then printf '<%s>' \"$a\"; else printf eof; fi");
        options.stdin_from_pty = false;
        options.stdin_file = stdin_file;
        TerminalSession session(options);
        EXPECT_EQ(session.wait_exit(), 0);
        EXPECT_EQ(trimmed(session.row_text(1)), stdin_file.empty() ? "eof" : "<from file>");
    }
    std::filesystem::remove(file);
}

TEST(TerminalHarness, KeepsEveryByteTheProgramWrote) {
    TerminalSession session(shell("printf 'a\\n\\033[1mb'; read x; printf c"));
    ASSERT_TRUE(session.wait_for_text("b"));
    // The terminal adds the \r before the newline, and the escape sequence is kept as sent, not
    // just its effect.
    EXPECT_EQ(session.output_bytes(), "a\r\n\033[1mb");
    session.clear_output_bytes();
    EXPECT_EQ(session.output_bytes(), "");
    session.type("\r");
    EXPECT_EQ(session.wait_exit(), 0);
    // The \r\n is the echo of Enter, so echoed keys count as output as well.
    EXPECT_EQ(session.output_bytes(), "\r\nc");
}

TEST(TerminalHarness, WaitingGivesUpOnTheDeadlineOrWhenOutputEnds) {
    {
        TerminalSession session(shell("printf ready; read x"));
        ASSERT_TRUE(session.wait_for_text("ready"));
        EXPECT_FALSE(session.wait_for_text("never", 100ms));
        EXPECT_FALSE(session.exited());
        // No status yet is nullopt, which cannot be confused with an exit status of 0.
        EXPECT_EQ(session.wait_exit(100ms), std::nullopt);
    }
    {
        TerminalSession session(shell("printf finished"));
        // No deadline is given here: the wait ends because the program's output has ended. Text
        // that came before that is still found afterwards.
        EXPECT_FALSE(session.wait_for_text("never"));
        EXPECT_TRUE(session.wait_for_text("finished"));
    }
}

TEST(TerminalHarness, ProgramThatCannotStartIsAnError) {
    SessionOptions missing;
    missing.argv = {"/nonexistent/program"};
    // A failed start shows up in the constructor, not as an exit status. The three cases are a
    // missing program, an empty argv and a missing working directory.
    EXPECT_THROW(TerminalSession{missing}, std::runtime_error);
    EXPECT_THROW(TerminalSession{SessionOptions()}, std::runtime_error);
    SessionOptions options = shell("true");
    options.cwd = "/nonexistent/directory";
    EXPECT_THROW(TerminalSession{options}, std::runtime_error);
}

TEST(TerminalHarness, BuildsTheChildEnvironmentFromOptionsOnly) {
    ::setenv("NO_COLOR", "1", 1);
    // ${HOME-unset} gives the word only when the variable does not exist; one set to nothing would
    // print as empty.
    SessionOptions options = shell(
        "printf '%s|%s|%s|%s|%s|' \"$TERM\" \"$LC_ALL\" \"$FOO\" \"${HOME-unset}\" "
        "\"${NO_COLOR-none}\"; pwd");
    options.term = "ansi";
    options.env = {{"FOO", "bar"}};
    options.unset_env = {"HOME"};
    options.cwd = "/tmp";
    // NO_COLOR must be in the test's own environment while the session starts, so it is removed
    // only after this line. It is not in unset_env, yet the child must not see it.
    TerminalSession session(options);
    ::unsetenv("NO_COLOR");
    EXPECT_EQ(session.wait_exit(), 0);
    EXPECT_EQ(trimmed(session.row_text(1)), "ansi|C.UTF-8|bar|unset|none|/tmp");
}

TEST(TerminalHarness, ShowsTheMainScreenAgainAfterTheAlternateOne) {
    TerminalSession session(
        shell("printf main; printf '\\033[?1049h\\033[Halt'; read x; printf '\\033[?1049l'"));
    // The switch and the text are waited for together, since the flag may be seen before "alt" is
    // drawn.
    ASSERT_TRUE(session.wait_until(
        [](const auto& s) { return s.alternate_screen() && s.cell(1, 1).text == "a"; }));
    session.type("\r");
    EXPECT_EQ(session.wait_exit(), 0);
    EXPECT_FALSE(session.alternate_screen());
    EXPECT_EQ(trimmed(session.row_text(1)), "main");
}

TEST(TerminalHarness, ADescendantHoldingTheTerminalDoesNotDelayTheExit) {
    // The hang-up at the leader's exit would end a plain background job; this one
    // ignores it, so only the quiet terminal lets the wait finish.
    TerminalSession session(shell("(trap '' HUP; sleep 30) & exit 4"));
    EXPECT_EQ(session.wait_exit(), 4);
}

TEST(TerminalHarness, EndingASessionKillsAndReapsAndClosesEverything) {
    // Counted before the session exists and again after its block, so a descriptor left open by
    // the destructor shows as a difference.
    int descriptors_before = open_descriptor_count();
    pid_t child = -1;
    pid_t background = -1;
    {
        TerminalSession session(shell("(trap '' HUP; sleep 30) & printf 'bg=%s.' $!; read x"));
        // The full stop ends the number; waiting for "bg=" alone could cut the process id short.
        ASSERT_TRUE(session.wait_for_text("."));
        std::string row = session.row_text(1);
        background = std::stoi(row.substr(row.find('=') + 1));
        child = session.pid();
    }
    EXPECT_EQ(open_descriptor_count(), descriptors_before);
    errno = 0;
    // -1 with ECHILD means that the child was already reaped. 0 would mean that it still runs, and
    // its own id that it was left as a zombie.
    EXPECT_EQ(::waitpid(child, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    // The background process is not ours to reap; wait for its end to show.
    auto end = std::chrono::steady_clock::now() + 10s;
    while (!process_is_dead(background) && std::chrono::steady_clock::now() < end) {
        std::this_thread::yield();
    }
    EXPECT_TRUE(process_is_dead(background));
}

}  // namespace
}  // namespace terminal_test
