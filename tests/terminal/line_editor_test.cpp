// Replies typed into the real program on a terminal: the echo, the cursor, the label bar, and
// the value the editor hands on.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/support/text.hpp"
#include "tests/terminal/program_fixture.hpp"
#include "tests/terminal/terminal_harness.hpp"

namespace terminal_test {
namespace {

using test_support::trimmed;

constexpr const char* kLeft = "\x1b[D";
constexpr const char* kInsert = "\x1b[2~";
constexpr const char* kCtrlT = "\x14";
constexpr int kHandleRow = 8;

class LineEditorOnATerminal : public ::testing::Test {
  protected:
    void SetUp() override { folder.write("aldoran.add", "Join us!\r\n"); }

    // Starts the program and answers the title's key prompt.
    void reach_the_first_question(TerminalSession& session) {
        ASSERT_TRUE(session.wait_for_text("Press Any Key to Begin...")) << session.screen_text();
        session.type("\r");
    }

    static bool waits_at(const TerminalSession& s, int row, int col) {
        return s.cursor_visible() && s.cursor_row() == row && s.cursor_col() == col;
    }

    WorkFolder folder;
};

TEST_F(LineEditorOnATerminal, AReplyEditedInTheMiddleIsShownAndHandedOn) {
    for (bool output_redirected : {false, true}) {
        SCOPED_TRACE(output_redirected ? "standard output redirected" : "all on the terminal");
        SessionOptions options = program_in(folder);
        if (output_redirected) {
            options.stdout_to_pty = false;
            options.stdout_file = folder.path() + "/.stdout";
        }
        TerminalSession session(options);
        // The title's key prompt, then the first question. With standard output redirected the
        // prompts go there, and the console shows only the echo, from column 1.
        const std::string title_prompt = "Press Any Key to Begin...";
        ASSERT_TRUE(session.wait_until([&](const TerminalSession& s) {
            const std::string shown =
                output_redirected ? folder.read(".stdout").value_or("") : s.screen_text();
            return s.cursor_visible() && shown.find(title_prompt) != std::string::npos;
        }));
        // (The screen clear before the first question puts the echo back on row 1.)
        const int row = output_redirected ? 1 : kHandleRow;
        const int first_col = output_redirected ? 1 : 9;
        session.type("\r");
        ASSERT_TRUE(session.wait_until([&](const TerminalSession& s) {
            return waits_at(s, row, first_col);
        })) << session.screen_text();

        session.type("Glimer");
        ASSERT_TRUE(session.wait_until(
            [&](const TerminalSession& s) { return waits_at(s, row, first_col + 6); }));
        EXPECT_EQ(session.cursor_shape(), cursor_underline) << "overwrite mode";
        session.type(std::string(kLeft) + kLeft + kLeft + kInsert + "m");
        ASSERT_TRUE(session.wait_until([&](const TerminalSession& s) {
            return waits_at(s, row, first_col + 4);
        })) << session.screen_text();
        EXPECT_EQ(session.cursor_shape(), cursor_block) << "insert mode";
        const std::string shown = trimmed(session.row_text(row));
        EXPECT_EQ(shown, output_redirected ? "Glimmer" : "Handle: Glimmer");

        session.type("\r");
        ASSERT_TRUE(session.wait_until([&](const TerminalSession& s) {
            return waits_at(s, row + 1, output_redirected ? 1 : 15);
        })) << session.screen_text();
        EXPECT_EQ(trimmed(session.row_text(row)), shown) << "the reply stays as it was entered";
        if (!output_redirected) {
            EXPECT_EQ(trimmed(session.row_text(row + 1)), "Short Handle:");
            continue;
        }
        // What read the reply hands on is written to the redirected output at Enter, whole. The
        // program flushes it before its next wait, which may come after the echo is drawn.
        const std::string expected = "Handle: Glimmer\r\nShort Handle: ";
        EXPECT_TRUE(session.wait_until([&](const TerminalSession&) {
            return folder.read(".stdout").value_or("").find(expected) != std::string::npos;
        })) << folder.read(".stdout").value_or("");
    }
}

TEST_F(LineEditorOnATerminal, CtrlTShowsTheLabelBarUntilItIsPressedAgain) {
    TerminalSession session(program_in(folder));
    ASSERT_TRUE(session.wait_for_text("Press Any Key to Begin..."));
    session.type(kCtrlT);
    const std::string bar =
        "1       2       3       4       5       6       7       8       9       10";
    ASSERT_TRUE(session.wait_until([&](const TerminalSession& s) {
        return trimmed(s.row_text(25)) == bar;
    })) << session.screen_text();
    for (int k = 0; k < 10; ++k)
        EXPECT_EQ(session.cell(25, 8 * k + 1).fg, 12) << "in the current colour";

    // The next reply comes after a screen clear: the bar is still there.
    session.type("\r");
    ASSERT_TRUE(session.wait_for_text("Handle: "));
    ASSERT_TRUE(
        session.wait_until([&](const TerminalSession& s) { return waits_at(s, kHandleRow, 9); }));
    EXPECT_EQ(trimmed(session.row_text(25)), bar);

    session.type(std::string("ab") + kCtrlT);
    ASSERT_TRUE(session.wait_until([&](const TerminalSession& s) {
        return trimmed(s.row_text(25)).empty();
    })) << session.screen_text();
    ASSERT_TRUE(session.wait_until([&](const TerminalSession& s) {
        return waits_at(s, kHandleRow, 11);
    })) << "the cursor is back in the reply";
}

TEST_F(LineEditorOnATerminal, APasteOf300CharactersStopsAtTheLimit) {
    TerminalSession session(program_in(folder));
    reach_the_first_question(session);
    ASSERT_TRUE(
        session.wait_until([&](const TerminalSession& s) { return waits_at(s, kHandleRow, 9); }));
    std::string paste;
    for (int i = 0; i < 300; ++i)
        paste += static_cast<char>('A' + i % 26);
    session.clear_output_bytes();
    session.type(paste + "\r");
    ASSERT_TRUE(session.wait_for_text("Short Handle: ")) << session.screen_text();

    std::string rows;
    for (int row = kHandleRow; row < kHandleRow + 4; ++row)
        rows += session.row_text(row);
    const std::size_t end = rows.find("Short Handle:");
    const std::string reply = trimmed(rows.substr(8, end - 8));
    // Batches that no longer fit are dropped whole, so how much of the rest goes in depends on
    // how the paste was split on its way; the start and the limit do not.
    EXPECT_GE(reply.size(), 240u);
    EXPECT_LE(reply.size(), 255u);
    EXPECT_EQ(reply.substr(0, 240), paste.substr(0, 240));
    std::size_t at = 0;
    for (char c : reply)
        at = paste.find(c, at) + 1;
    EXPECT_NE(at, 0u) << "the reply holds the pasted characters in their order";
    EXPECT_NE(session.output_bytes().find('\a'), std::string::npos) << "the bell rang";
}

}  // namespace
}  // namespace terminal_test
