// The dialogue's screens as a terminal shows them: texts, places and colours.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/text.hpp"
#include "tests/terminal/program_fixture.hpp"
#include "tests/terminal/terminal_harness.hpp"

namespace terminal_test {
namespace {

using namespace std::chrono_literals;
using test_support::trimmed;

// The PC counts blue as 1 and the terminal counts it as 4, both with 8 for bright: 8 + 1 = 9
// becomes 8 + 4 = 12. White has all the bits set, so 15 is the same in both.
constexpr int kLightBlue = 12;    // PC colour 9 on the terminal's palette
constexpr int kBrightWhite = 15;  // PC colour 15

// Leading blanks are part of an expected row, so they check the column too: after blanks(30) a
// heading must start in column 31. `n` must not be negative, as the cast would make it a huge
// length.
std::string blanks(int n) {
    return std::string(static_cast<std::size_t>(n), ' ');
}

// Waits until the program waits for a reply with the cursor after this text.
bool wait_for_prompt(TerminalSession& session, const std::string& prompt) {
    // A hidden cursor means that the program is not yet waiting. Only the cursor's row is looked
    // at, so the menu line "1) Courier" does not pass for the prompt "1) " while the cursor is
    // elsewhere.
    return session.wait_until([&](const TerminalSession& s) {
        if (!s.cursor_visible()) return false;
        const std::string row = s.row_text(s.cursor_row());
        // Columns count from 1, so the text before the cursor is cursor_col() - 1 characters: with
        // the cursor in column 9, the 8 of "Handle: ". Both sides are trimmed, so the blank that
        // ends a prompt does not decide the match.
        return trimmed(row.substr(0, static_cast<std::size_t>(s.cursor_col() - 1))) ==
                   trimmed(prompt) ||
               row.find(prompt) != std::string::npos;
    });
}

// Rows and columns count from 1 and `last_col` is included. Blank cells are skipped, background
// and all, so an empty row passes; that lets callers sweep a range of rows that has empty ones in
// it.
void expect_colour(const TerminalSession& session, int row, int first_col, int last_col, int fg) {
    for (int col = first_col; col <= last_col; ++col) {
        const CellView cell = session.cell(row, col);
        if (cell.text == " ") continue;
        EXPECT_EQ(cell.fg, fg) << "row " << row << " col " << col;
        EXPECT_EQ(cell.bg, 0) << "row " << row << " col " << col;
    }
}

// Row i of the list is compared with screen row first_row + i, so four entries from row 13 check
// rows 13 to 16. An empty string demands a blank row; rows past the list are not checked.
void expect_rows(const TerminalSession& session, const std::vector<std::string>& rows,
                 int first_row = 1) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int row = first_row + static_cast<int>(i);
        EXPECT_EQ(trimmed(session.row_text(row)), rows[i]) << "row " << row;
    }
}

// GoogleTest builds a new fixture object for each test, so each has its own folder. The session is
// a local of the test body and is gone before the folder is.
class Dialogue : public ::testing::Test {
  protected:
    void SetUp() override { folder.write("aldoran.add", "Join us!\r\n"); }

    TerminalSession start() { return TerminalSession(program_in(folder)); }

    // Waiting for the prompt before typing ties each reply to its question. A failed ASSERT_TRUE
    // leaves only this helper, not the test that called it, so the steps after it still run. An
    // empty reply sends Enter alone.
    void answer(TerminalSession& session, const std::string& prompt, const std::string& reply) {
        ASSERT_TRUE(wait_for_prompt(session, prompt)) << prompt << "\n" << session.screen_text();
        session.type(reply + "\r");
    }

    // The pairs stand in the order in which the program asks. No reply holds a comma, since the
    // program refuses such a line and asks the question again.
    void answer_general(TerminalSession& session) {
        const std::vector<std::pair<std::string, std::string>> general{
            {"Handle: ", "Glimmer"},
            {"Short Handle: ", "GF"},
            {"Real Name: ", "Ann Smith"},
            {"Age: ", "19"},
            {"Street Address: ", "1 Elm"},
            {"City: ", "Irvine"},
            {"State: ", "CA"},
            {"Voice Phone Number: ", "555-0100"},
            {"Where'd You Get This App? ", "a board"}};
        for (const auto& [prompt, reply] : general)
            answer(session, prompt, reply);
    }

    WorkFolder folder;
};

TEST_F(Dialogue, TitleScreenShowsTheAdvertBetweenTitleAndPrompt) {
    TerminalSession session = start();
    ASSERT_TRUE(wait_for_prompt(session, "Press Any Key to Begin...")) << session.screen_text();
    expect_rows(session, {"", "", blanks(30) + "Aldoran Application v.1.1", "Join us!",
                          "Press Any Key to Begin...", ""});
    expect_colour(session, 3, 1, 80, kLightBlue);
    expect_colour(session, 5, 1, 80, kLightBlue);
    EXPECT_EQ(session.cursor_row(), 5);
    // The prompt is 25 characters long and has no blank after it, so the cursor rests in column
    // 26.
    EXPECT_EQ(session.cursor_col(), 26);
    EXPECT_FALSE(session.alternate_screen());
}

TEST_F(Dialogue, GeneralInformationAndARefusedReply) {
    TerminalSession session = start();
    answer(session, "Press Any Key to Begin...", "");
    ASSERT_TRUE(wait_for_prompt(session, "Handle: "));
    expect_rows(session, {"", "", "", blanks(30) + "GENERAL INFORMATION", "", "", "", "Handle:"});
    expect_colour(session, 4, 1, 80, kBrightWhite);
    expect_colour(session, 8, 1, 80, kLightBlue);
    EXPECT_EQ(session.cursor_col(), 9);

    answer(session, "Handle: ", "Glimmer");
    answer(session, "Short Handle: ", "GF");
    answer(session, "Real Name: ", "Ann");
    answer(session, "Age: ", "19");
    answer(session, "Street Address: ", "1 Elm");
    // The comma is what gets this reply refused; the five before it are accepted.
    answer(session, "City: ", "Irvine, CA");
    // This wait has to come first: the refused question also reads "City: ", so waiting for the
    // prompt alone could be met by the old row.
    ASSERT_TRUE(session.wait_for_text("Redo from start"));
    ASSERT_TRUE(wait_for_prompt(session, "City: "));
    // Handle is asked on row 8, which puts City, the sixth question, on row 13. The refused reply
    // stays there, a blank row and the message follow, and the question comes again on row 16.
    expect_rows(session, {"City: Irvine, CA", "", "Redo from start", "City:"}, 13);
    EXPECT_EQ(session.cursor_row(), 16);
    EXPECT_EQ(session.cursor_col(), 7);
}

TEST_F(Dialogue, ARefusedRoleEndsWithTheRefusalLine) {
    TerminalSession session = start();
    answer(session, "Press Any Key to Begin...", "");
    answer_general(session);
    ASSERT_TRUE(wait_for_prompt(session, "You want to be a: "));
    // The menu's last lines scrolled the screen by three rows.
    expect_rows(session, {blanks(30) + "GENERAL INFORMATION",
                          "",
                          "",
                          "",
                          "Handle: Glimmer",
                          "Short Handle: GF",
                          "Real Name: Ann Smith",
                          "Age: 19",
                          "Street Address: 1 Elm",
                          "City: Irvine",
                          "State: CA",
                          "Voice Phone Number: 555-0100",
                          "Where'd You Get This App? a board",
                          "",
                          "",
                          "",
                          "Which of the following are you intrested in being:",
                          "",
                          "1) Courier",
                          "2) Artist",
                          "3) Anarchist",
                          "4) Distribution Site / Affiliate / Headquarters",
                          "",
                          "You want to be a:",
                          ""});
    // The heading was drawn on row 4 and has moved up three rows to row 1, keeping its colour.
    expect_colour(session, 1, 1, 80, kBrightWhite);
    for (int row = 5; row <= 24; ++row)
        expect_colour(session, row, 1, 80, kLightBlue);
    EXPECT_EQ(session.cursor_col(), 19);
    // The menu offers 1 to 4, so 5 is the first number past it. The refusal is an ordinary end of
    // the run, hence status 0.
    session.type("5\r");
    EXPECT_EQ(session.wait_exit(), 0);
    expect_rows(session, {"", "", "When you get smarter try again.", ""});
    expect_colour(session, 3, 1, 80, kLightBlue);
    EXPECT_TRUE(session.cursor_visible()) << "the cursor is given back";
    EXPECT_EQ(session.cursor_row(), 4);
}

TEST_F(Dialogue, ClosingScreenAndWhatStaysAfterTheEnd) {
    // The settings must be in place before start(). One number is written with dots and the other
    // with hyphens, and the closing screen shows both with dots: 646-555-0123 appears as
    // 646.555.0123.
    folder.write("aldoran.ini",
                 "[boards]\nvelvet_static = 212.555.0199\ncopper_catacomb = 646-555-0123\n"
                 "[upload]\naccount = GUEST\npassword = LETMEIN\n");
    TerminalSession session = start();
    answer(session, "Press Any Key to Begin...", "");
    answer_general(session);
    answer(session, "You want to be a: ", "2");
    // Each of these questions takes an empty reply, so Enter alone carries the run from the
    // artist's role to the closing screen.
    for (const char* prompt : {"1) ", "2) ", "3) ", "Do You Make VGA's or aNSiS? ",
                               "How Big Was You Largest Piece of Art? ",
                               "How Many Pieces of Art Can You Produce a Month? ",
                               "Define ACiD: ", "Define iCE: ", "Define TaG: ", "Define RiOT: "}) {
        answer(session, prompt, "");
    }
    ASSERT_TRUE(wait_for_prompt(session, "press ENTER when done reading")) << session.screen_text();
    // The last blank line scrolls the screen by one row.
    expect_rows(session, {
                             "",
                             blanks(26) + "WHAT TO DO WITH ALD.APP",
                             "",
                             "Please rename ALD.APP to your alias extension .APP and send it to an "
                             "Aldoran",
                             "member or upload it to the Aldoran Applications section on Velvet "
                             "Static",
                             "or The Copper Catacomb using:",
                             "",
                             "     Account: GUEST and Password: LETMEIN",
                             "",
                             "",
                             "Copper Catacomb: 646.555.0123        Velvet Static: 212.555.0199",
                             "",
                             "You should be reached within a week of your sending in the "
                             "application.",
                             "",
                             "",
                             "Thanks a lot,",
                             "GLiMMeR FoX, SysOp of The Copper Catacomb",
                             "",
                             "",
                             "",
                             "",
                             "Programmed by GLiMMeR FoX",
                             "",
                             "press ENTER when done reading",
                             "",
                         });
    expect_colour(session, 2, 1, 80, kBrightWhite);
    for (int row = 4; row <= 24; ++row)
        expect_colour(session, row, 1, 80, kLightBlue);

    session.type("\r");
    EXPECT_EQ(session.wait_exit(), 0);
    // After the last Enter the closing screen is gone: the advert stands on row 1 and the cursor
    // at the start of row 2, where a shell's prompt would follow.
    expect_rows(session, {"Join us!", ""});
    EXPECT_TRUE(session.cursor_visible());
    EXPECT_EQ(session.cursor_row(), 2);
    EXPECT_EQ(session.cursor_col(), 1);
    // Read after the exit, so these are the modes the program left behind: ICANON is input by
    // whole lines, ECHO the display of typed keys.
    const termios modes = session.child_terminal_modes();
    EXPECT_TRUE(modes.c_lflag & ICANON) << "the terminal's modes are given back";
    EXPECT_TRUE(modes.c_lflag & ECHO);
}

TEST_F(Dialogue, AMalformedSettingsFileStopsBeforeTheFirstScreen) {
    folder.write("aldoran.ini", "[boards]\nvelvet_static = 12345\n");
    SessionOptions options = program_in(folder);
    // The message goes to standard error, so that stream must be the terminal too for
    // output_bytes() to hold it; the terminal also makes its line end CR LF.
    options.stderr_to_pty = true;
    TerminalSession session(options);
    EXPECT_EQ(session.wait_exit(), 78);
    EXPECT_NE(session.output_bytes().find(
                  "aldoran: aldoran.ini, line 2: velvet_static must be a dial-up number of 10 "
                  "digits, such as 313.555.0162\r\n"),
              std::string::npos)
        << session.output_bytes();
    // ESC [ opens the sequences that move the cursor, set colours and clear the screen, so finding
    // none shows that drawing had not begun.
    EXPECT_EQ(session.output_bytes().find("\x1b["), std::string::npos) << "no screen was drawn";
}

}  // namespace
}  // namespace terminal_test
