// The advert and other shell commands as the terminal shows them: inside the screen, with their
// colours, glyphs and cursor, and the dialogue going on from where they left it.

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/text.hpp"
#include "tests/terminal/program_fixture.hpp"
#include "tests/terminal/terminal_harness.hpp"

namespace terminal_test {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using test_support::trimmed;

// Terminal palette numbers of the PC colours the renderer sends.
constexpr int kRed = 1;
constexpr int kGreen = 2;
constexpr int kCyan = 6;
constexpr int kLightGrey = 7;
// A light colour is its base number plus 8: light red is 1 + 8, yellow 3 + 8 and light blue 4 + 8.
constexpr int kLightRed = 9;
constexpr int kYellow = 11;
constexpr int kLightBlue = 12;
constexpr int kBlack = 0;
constexpr int kBlue = 4;

const std::string kFirstPrompt = "Press Any Key to Begin...";
const std::string kTitle = std::string(30, ' ') + "Aldoran Application v.1.1";

// Waits until the program waits for a reply with the cursor right after this prompt.
bool wait_for_prompt(TerminalSession& session, const std::string& prompt) {
    // A hidden cursor counts as not waiting yet. With the cursor in column 9 the first 8
    // characters are compared, so "Handle: " must end exactly there. substr() counts bytes and the
    // cursor counts cells, so the text before the cursor has to be ASCII.
    return session.wait_until([&](const TerminalSession& s) {
        if (!s.cursor_visible()) return false;
        const std::string before = s.row_text(s.cursor_row()).substr(0, s.cursor_col() - 1);
        return before.ends_with(prompt);
    });
}

// A horizontal run of cells that share their colours. The default background is palette 0 and not
// the terminal's own default, which reads as -1, so the program has to send black explicitly.
struct Glyphs {
    int row;
    int first_col;
    std::vector<std::string> glyphs;  // one per cell, as the terminal shows it
    int fg;
    int bg = kBlack;
    bool blink = false;
};

// Uses EXPECT and a trace per cell, so one run reports each wrong cell with its position instead
// of stopping at the first.
void expect_glyphs(const TerminalSession& session, const Glyphs& run) {
    for (std::size_t i = 0; i < run.glyphs.size(); ++i) {
        const int col = run.first_col + static_cast<int>(i);
        const CellView cell = session.cell(run.row, col);
        SCOPED_TRACE("row " + std::to_string(run.row) + " col " + std::to_string(col));
        EXPECT_EQ(cell.text, run.glyphs[i]);
        if (cell.text != " ") {
            EXPECT_EQ(cell.fg, run.fg);  // a blank shows no foreground
        }
        EXPECT_EQ(cell.bg, run.bg);
        EXPECT_EQ(cell.blink, run.blink);
    }
}

std::vector<std::string> repeated(const std::string& glyph, int times) {
    return std::vector<std::string>(static_cast<std::size_t>(times), glyph);
}

// Splits by byte, so the text must be ASCII; glyphs such as "é" have to be listed as strings of
// their own.
std::vector<std::string> letters(const std::string& text) {
    std::vector<std::string> cells;
    for (char c : text)
        cells.emplace_back(1, c);
    return cells;
}

// Sessions are locals of the test bodies, so they end before the fixture removes the folder they
// run in.
class ShellCommand : public ::testing::Test {
  protected:
    // The session is built directly in the caller's variable, so returning it needs neither a copy
    // nor a move.
    TerminalSession start(std::vector<std::pair<std::string, std::string>> env = {}) {
        SessionOptions options = program_in(folder);
        options.env = std::move(env);
        return TerminalSession(options);
    }

    // A stand-in interpreter that shows its pid and reads a line.
    TerminalSession start_with_reading_shell() {
        return start({{"COMSPEC", fixtures_dir() + "/read_line_shell"}});
    }
    // Expects "pid " at the start of row 4, just below the title, and reads the number after those
    // four characters; atoi gives 0 when there is none. ASSERT works only in functions returning
    // void, so a failure here is recorded and the test goes on.
    static pid_t reading_shell_pid(TerminalSession& session) {
        EXPECT_TRUE(session.wait_for_text("pid ")) << session.screen_text();
        const pid_t shell = std::atoi(session.row_text(4).substr(4).c_str());
        EXPECT_GT(shell, 0) << session.row_text(4);
        return shell;
    }

    WorkFolder folder;
};

TEST_F(ShellCommand, ACodePageAnsiArtAdvertIsDrawnCellByCell) {
    std::filesystem::copy_file(fixtures_dir() + "/ansi_art.add", folder.path() + "/aldoran.add");
    TerminalSession session = start();
    ASSERT_TRUE(wait_for_prompt(session, kFirstPrompt)) << session.screen_text();

    EXPECT_EQ(trimmed(session.row_text(3)), kTitle);
    std::vector<std::string> top{"╔"};
    std::vector<std::string> bottom{"╚"};
    // A corner, eight bars and a corner fill columns 1 to 10. That matches row 5, where the sides
    // stand in columns 1 and 10 around the eight cells of " ALDORAN".
    for (int i = 0; i < 8; ++i) {
        top.push_back("═");
        bottom.push_back("═");
    }
    top.push_back("╗");
    bottom.push_back("╝");
    // Each run has one colour, so row 4 is split wherever the colour changes: columns 15-16, 17-19
    // and 20. The 70 blanks from column 11 reach column 80 and show that the art's colours did not
    // spill over the rest of row 6.
    for (const Glyphs& run : std::vector<Glyphs>{
             {4, 1, top, kYellow},
             {4, 15, {"█", "█"}, kRed},  // moved up and right after the box
             {4, 17, {"▓", "▒", "░"}, kLightRed},
             {4, 20, {"■"}, kCyan},  // at the saved position
             {5, 1, {"║"}, kYellow},
             {5, 2, letters(" ALDORAN"), kLightGrey, kBlue},
             {5, 10, {"║"}, kYellow},
             {5, 15, letters("blink"), kGreen, kBlack, true},
             {6, 1, bottom, kYellow},
             {6, 11, repeated(" ", 70), kLightBlue},  // untouched since the clear
         }) {
        expect_glyphs(session, run);
    }
    // The art left its cursor on row 7, column 7; the prompt starts there.
    EXPECT_EQ(trimmed(session.row_text(7)), std::string(6, ' ') + kFirstPrompt);
    EXPECT_EQ(session.cursor_row(), 7);
    // The prompt has 25 characters, so the cursor belongs in column 7 + 25 = 32.
    EXPECT_EQ(session.cursor_col(), 7 + static_cast<int>(kFirstPrompt.size()));
    expect_glyphs(session, {7, 7, letters("Press"), kLightBlue});
    EXPECT_EQ(session.screen_text().find("SAUCE"), std::string::npos) << "the file ends at Ctrl-Z\n"
                                                                      << session.screen_text();
}

TEST_F(ShellCommand, AUtf8AdvertShowsItsCharacters) {
    folder.write("aldoran.add",
                 "Caf\xC3\xA9 \xE2\x98\xBA \xE2\x95\x90\xE2\x95\x97 \xE2\x82\xAC\r\n"
                 "\x1b[1;32mgreen\x1b[0m grey\r\n");
    TerminalSession session = start();
    ASSERT_TRUE(wait_for_prompt(session, kFirstPrompt)) << session.screen_text();
    // The euro sign has no glyph in the code page.
    EXPECT_EQ(trimmed(session.row_text(4)), "Café ☺ ═╗ ?");
    // The advert sets no colour before its first line, so that line keeps the light blue in force
    // when the command started.
    expect_glyphs(session, {4, 1, {"C", "a", "f", "é"}, kLightBlue});
    // 12 - 2 is 10, light green: the advert's bold green (2) has to arrive as the bright palette
    // number 2 + 8, since the emulator here does not brighten bold by itself.
    expect_glyphs(session, {5, 1, letters("green"), kLightBlue - 2});
    // The advert's reset leads to light grey, not back to the light blue from before the advert.
    expect_glyphs(session, {5, 7, letters("grey"), kLightGrey});
    EXPECT_EQ(session.cursor_row(), 6);
}

TEST_F(ShellCommand, AnAdvertLongerThanTheScreenScrollsWithIt) {
    std::string advert;
    for (int line = 1; line <= 30; ++line)
        advert += "Line " + std::string(line < 10 ? "0" : "") + std::to_string(line) + "\r\n";
    folder.write("aldoran.add", advert);
    TerminalSession session = start();
    ASSERT_TRUE(wait_for_prompt(session, kFirstPrompt)) << session.screen_text();
    // Lines 22 to 30 each scrolled the whole screen; the title has gone over the top.
    for (int row = 1; row <= 24; ++row) {
        const int line = row + 6;
        EXPECT_EQ(trimmed(session.row_text(row)),
                  "Line " + std::string(line < 10 ? "0" : "") + std::to_string(line))
            << "row " << row;
    }
    EXPECT_EQ(trimmed(session.row_text(25)), kFirstPrompt);
    EXPECT_EQ(session.screen_text().find("Aldoran Application"), std::string::npos);
}

// Sequences that would make the emulator loop for ever or write past its arrays are dropped;
// the rest of the advert shows and the dialogue goes on.
TEST_F(ShellCommand, AnAdvertWithSequencesTheEmulatorCannotTakeIsShownWithoutThem) {
    struct Case {
        std::string advert;
        std::string row_4;  // in the colour before the advert: a red that was dropped did not act
    };
    // The first advert prints nothing, so the prompt itself stands on row 4. In the second, a
    // repeat that took effect would show "Repeatttt". In the third, 40 semicolons make 41
    // parameters ending in 31, red, yet the text must stay light blue.
    for (const Case& c : {
             Case{"\x1b[b", kFirstPrompt},
             Case{"\x1b[bRepeat\x1b[3b\r\n", "Repeat"},
             Case{"Many\x1b[" + std::string(40, ';') + "31m numbers\x1b[38" + std::string(17, ':') +
                      "m\r\n",
                  "Many numbers"},
         }) {
        // PrintToString escapes the control bytes, so a failure message does not act on the
        // terminal of whoever reads it.
        SCOPED_TRACE(::testing::PrintToString(c.advert));
        // Opening the file for writing truncates it, so the cases can share one folder.
        folder.write("aldoran.add", c.advert);
        TerminalSession session = start();
        ASSERT_TRUE(wait_for_prompt(session, kFirstPrompt)) << session.screen_text();
        EXPECT_EQ(trimmed(session.row_text(3)), kTitle);
        EXPECT_EQ(trimmed(session.row_text(4)), c.row_4);
        expect_glyphs(session, {4, 1, letters(c.row_4), kLightBlue});
        session.type("\r");
        EXPECT_TRUE(wait_for_prompt(session, "Handle: ")) << session.screen_text();
    }
}

TEST_F(ShellCommand, AMissingAdvertShowsTheShellsMessageAndTheDialogueGoesOn) {
    TerminalSession session = start();
    ASSERT_TRUE(wait_for_prompt(session, kFirstPrompt)) << session.screen_text();
    EXPECT_EQ(trimmed(session.row_text(3)), kTitle);
    // Only the file name is looked for, as the rest of the wording is up to the shell.
    EXPECT_NE(session.row_text(4).find("aldoran.add"), std::string::npos) << session.screen_text();
    EXPECT_EQ(session.cursor_row(), 5);
    session.type("\r");
    EXPECT_TRUE(wait_for_prompt(session, "Handle: ")) << session.screen_text();
}

TEST_F(ShellCommand, AnInterpreterThatCannotStartIsReportedOnceTheConsoleIsBack) {
    // The two interpreters fail in different ways: one path does not exist, the other is a file
    // the system cannot execute as a program.
    folder.write("words", "just some words\n");
    // With the execute permission set, starting the file fails because of its contents and not
    // because of its mode.
    std::filesystem::permissions(folder.path() + "/words", std::filesystem::perms::owner_all);
    for (const std::string& interpreter : {folder.path() + "/missing", folder.path() + "/words"}) {
        SCOPED_TRACE(interpreter);
        TerminalSession session = start({{"COMSPEC", interpreter}});
        ASSERT_TRUE(session.wait_for_text("Hit any key to return to system"))
            << session.screen_text();
        // A key typed before the prompt's pause has ended does not answer it.
        EXPECT_FALSE(session.wait_until([](const TerminalSession& s) { return s.exited(); },
                                        std::chrono::seconds(1)));
        EXPECT_EQ(session.answer_closing_prompt("k"), 5) << "the error's number is the exit status";
        EXPECT_EQ(trimmed(session.row_text(3)), kTitle);
        // The report starts with a line end of its own, from where the command would have begun.
        EXPECT_EQ(trimmed(session.row_text(4)), "");
        const std::string report = session.row_text(5);
        EXPECT_TRUE(report.starts_with("Illegal function call in module ALDO     at address "))
            << session.screen_text();
        EXPECT_TRUE(session.cursor_visible());
        // Raw input clears ICANON, so finding it set shows that line input is back.
        const termios modes = session.child_terminal_modes();
        EXPECT_TRUE(modes.c_lflag & ICANON) << "the terminal's modes are given back";
    }
}

TEST_F(ShellCommand, KeysTypedWhileTheCommandRunsGoToIt) {
    TerminalSession session = start_with_reading_shell();
    // Waits until the command has shown its pid, so the keys below are typed while it runs; the
    // number itself is not needed here.
    reading_shell_pid(session);
    session.type("hello\r");
    ASSERT_TRUE(wait_for_prompt(session, kFirstPrompt)) << session.screen_text();
    // The pid is on row 4, so the echo, the answer and the prompt follow on rows 5, 6 and 7.
    EXPECT_EQ(trimmed(session.row_text(5)), "hello") << "echoed by the command's terminal";
    EXPECT_EQ(trimmed(session.row_text(6)), "got hello");
    EXPECT_EQ(trimmed(session.row_text(7)), kFirstPrompt);
}

TEST_F(ShellCommand, CtrlCStopsTheCommandAndNotTheProgram) {
    TerminalSession session = start_with_reading_shell();
    reading_shell_pid(session);
    // Ctrl-C is typed as its byte, 3, like any other key; the test sends no signal itself.
    session.type("\x03");
    ASSERT_TRUE(wait_for_prompt(session, kFirstPrompt)) << session.screen_text();
    EXPECT_FALSE(session.exited());
    EXPECT_EQ(session.screen_text().find("got"), std::string::npos);
    session.type("\r");
    EXPECT_TRUE(wait_for_prompt(session, "Handle: ")) << session.screen_text();
}

TEST_F(ShellCommand, AResizeWhileTheCommandRunsRedrawsTheScreenAtOnce) {
    TerminalSession session = start_with_reading_shell();
    reading_shell_pid(session);
    // The title was already sent once. Without clearing, the wait below would find those old bytes
    // and pass with no redraw.
    session.clear_output_bytes();
    session.resize(30, 100);
    ASSERT_TRUE(session.wait_until([](const TerminalSession& s) {
        return s.output_bytes().find("Aldoran Application") != std::string::npos;
    })) << "drawn again while the command still waits";
    // The command is still waiting for its line, so this lets it finish and the dialogue reach the
    // prompt.
    session.type("x\r");
    ASSERT_TRUE(wait_for_prompt(session, kFirstPrompt)) << session.screen_text();
    EXPECT_EQ(trimmed(session.row_text(3)), kTitle);
    // The same row as without a resize: the redraw neither lost nor added lines.
    EXPECT_EQ(trimmed(session.row_text(6)), "got x");
}

TEST_F(ShellCommand, ATerminatingSignalWhileTheCommandRunsEndsBoth) {
    TerminalSession session = start_with_reading_shell();
    // The pid is kept because the command's end has to be checked after the program itself is
    // gone.
    const pid_t shell = reading_shell_pid(session);
    ASSERT_EQ(::kill(session.pid(), SIGTERM), 0);
    // An end by signal is reported as 128 plus its number, here 128 + 15 = 143.
    EXPECT_EQ(session.wait_exit(), 128 + SIGTERM);
    // Signal 0 delivers nothing and only asks whether the process exists, so the call has to fail.
    // An ended process that nobody has waited for would still count as existing.
    EXPECT_NE(::kill(shell, 0), 0) << "the command was stopped";
    const termios modes = session.child_terminal_modes();
    EXPECT_TRUE(modes.c_lflag & ICANON) << "the terminal's modes are given back";
    EXPECT_TRUE(session.cursor_visible());
}

TEST_F(ShellCommand, WithOutputRedirectedTheCommandsBytesComeInTheirPlace) {
    // The second line is not valid UTF-8. Expecting the same bytes in the output shows that
    // nothing converts them when output is redirected.
    folder.write("aldoran.add", "Join \x1b[1mus\x1b[0m!\r\n\xDB\xDB\r\n");
    // The single CR answers the first prompt, and after it the input is at its end.
    const RedirectedRun run = run_redirected(folder, "\r");
    // The two leading line ends put the title on the third line, the row it has on the screen.
    // Only the start is compared, so what the program prints after the first prompt does not
    // matter here.
    EXPECT_TRUE(run.output.starts_with("\r\n\r\n" + kTitle + "\r\n" +
                                       "Join \x1b[1mus\x1b[0m!\r\n\xDB\xDB\r\n" + kFirstPrompt))
        << run.output;
}

}  // namespace
}  // namespace terminal_test
