// One whole run with standard input and output redirected: the exact bytes of the output.

#include <gtest/gtest.h>

#include <string>

#include "tests/terminal/program_fixture.hpp"

namespace terminal_test {
namespace {

// Collects the output a run should give as one byte string. The calls return the object itself, so
// they chain in the order the program writes, and the finished `bytes` is compared with the run's
// output, whole or as a part of it.
class Transcript {
  public:
    Transcript& line(const std::string& text) {
        bytes += text + "\r\n";
        return *this;
    }
    Transcript& blanks(int count) {
        for (int i = 0; i < count; ++i)
            bytes += "\r\n";
        return *this;
    }
    // The blanks go before the text and the line end after it: indented(30, ...) starts the text
    // in the 31st column.
    Transcript& indented(int blanks, const std::string& text) {
        return line(std::string(static_cast<std::size_t>(blanks), ' ') + text);
    }
    // The prompt, the reply as written at Enter, and the line end.
    Transcript& answer(const std::string& prompt, const std::string& reply) {
        return line(prompt + reply);
    }
    // What follows a refused reply: a blank line, the failure text if one is given, then the
    // request to redo. The prompt is not added here, so a caller chains another answer() with the
    // same prompt.
    Transcript& refused(const std::string& failure_text = "") {
        blanks(1);
        if (!failure_text.empty()) line(failure_text);
        return line("Redo from start");
    }
    // Adds no line end, for text that brings its own, such as the advert's line, or for output
    // that stops in the middle of a line.
    Transcript& raw(const std::string& text) {
        bytes += text;
        return *this;
    }

    std::string bytes;
};

TEST(Transcript, AWholeRunWritesExactlyTheseBytes) {
    WorkFolder folder;
    folder.write("aldoran.add", "ADVERT LINE\r\n");
    // A lone CR ends a reply. The first one answers the opening screen and the last, after a10,
    // the closing one. Between them come three replies that are refused: the unquoted a,b for the
    // city, then 1e39 and pony for the role.
    const std::string input =
        "\rhandle\rshort\rreal\r19\rstreet\ra,b\r\"a,b\"\rCA\r555\rboard\r1e39\rpony\r2\r"
        "a1\ra2\ra3\ra4\ra5\ra6\ra7\ra8\ra9\ra10\r\r";
    const RedirectedRun run = run_redirected(folder, input);
    ASSERT_EQ(run.status, 0);

    Transcript t;
    t.blanks(2).indented(30, "Aldoran Application v.1.1").raw("ADVERT LINE\r\n");
    t.answer("Press Any Key to Begin...", "");
    t.blanks(3).indented(30, "GENERAL INFORMATION").blanks(3);
    t.answer("Handle: ", "handle").answer("Short Handle: ", "short").answer("Real Name: ", "real");
    t.answer("Age: ", "19").answer("Street Address: ", "street");
    // The unquoted comma is refused. In quotes the same city is accepted, and the quotes show in
    // the output, though the file checked below holds a,b without them.
    t.answer("City: ", "a,b").refused().answer("City: ", "\"a,b\"");
    t.answer("State: ", "CA").answer("Voice Phone Number: ", "555");
    t.answer("Where'd You Get This App? ", "board");
    t.blanks(3).line("Which of the following are you intrested in being:").blanks(1);
    t.line("1) Courier").line("2) Artist").line("3) Anarchist");
    t.line("4) Distribution Site / Affiliate / Headquarters").blanks(1);
    // 1e39 reads as a number but lies above the largest single, about 3.4e38, hence the extra
    // Overflow line; pony is no number and gets the plain refusal.
    t.answer("You want to be a: ", "1e39").refused("Overflow");
    t.answer("You want to be a: ", "pony").refused();
    t.answer("You want to be a: ", "2");
    t.blanks(2).indented(33, "Artist Application").blanks(2).line("List 3 Vouchers: ");
    t.answer("1) ", "a1").answer("2) ", "a2").answer("3) ", "a3");
    t.answer("Do You Make VGA's or aNSiS? ", "a4");
    t.answer("How Big Was You Largest Piece of Art? ", "a5");
    t.answer("How Many Pieces of Art Can You Produce a Month? ", "a6");
    t.line("Please attach 3 of your best works to this file");
    t.answer("Define ACiD: ", "a7").answer("Define iCE: ", "a8");
    t.answer("Define TaG: ", "a9").answer("Define RiOT: ", "a10");
    t.blanks(2).indented(26, "WHAT TO DO WITH ALD.APP").blanks(1);
    t.line("Please rename ALD.APP to your alias extension .APP and send it to an Aldoran");
    t.line("member or upload it to the Aldoran Applications section on Velvet Static");
    t.line("or The Copper Catacomb using:").blanks(1);
    t.indented(5, "Account: ALDORAN and Password: BRAMBLE").blanks(2);
    t.line("Copper Catacomb: 714.555.0138        Velvet Static: 313.555.0162").blanks(1);
    t.line("You should be reached within a week of your sending in the application.").blanks(2);
    t.line("Thanks a lot,").line("GLiMMeR FoX, SysOp of The Copper Catacomb").blanks(4);
    t.line("Programmed by GLiMMeR FoX").blanks(1);
    t.answer("press ENTER when done reading", "");
    t.raw("ADVERT LINE\r\n");
    EXPECT_EQ(run.output, t.bytes);
    // The file's order is not that of the questions: the board's name comes before the state and
    // the phone number. The role is written with a blank on either side, and the refused replies
    // leave no trace.
    EXPECT_EQ(folder.read("ALD.APP"),
              "handle\r\nshort\r\nreal\r\n19\r\nstreet\r\na,b\r\nboard\r\nCA\r\n555\r\n 2 \r\n"
              "a1\r\na2\r\na3\r\na4\r\na5\r\na6\r\na7\r\na8\r\na9\r\na10\r\n");
}

// Each section's opening as the screen shows it: its heading's indent and the blank lines around
// it, up to its first line. The input ends there.
TEST(Transcript, EachSectionOpensWithItsHeadingAndBlankLines) {
    struct Case {
        const char* role;
        int indent;
        const char* heading;
        int blank_lines;
        const char* first_line;
    };
    // The Artist case runs over two lines because its voucher heading takes no reply: the first
    // read, where the input ends, is at "1) ".
    for (const Case& c :
         {Case{"1", 29, "Courier Application", 1, "Modem Type and Speed:"},
          Case{"2", 33, "Artist Application", 2, "List 3 Vouchers: \r\n1) "},
          Case{"3", 29, "Anarchist Application", 3, "What Kind of Anarchy Are You Into? "},
          Case{"4", 29, "Distribution Site Application", 3, "What's the Board's Name: "}}) {
        SCOPED_TRACE(c.heading);
        WorkFolder folder;
        // One short reply to each general question, in the order asked, then the role. Nothing
        // follows the role's CR, so the section's first question finds the input at its end.
        const RedirectedRun run =
            run_redirected(folder, "\rh\rs\rr\ra\rst\rc\rsa\rp\rw\r" + std::string(c.role) + "\r");
        Transcript t;
        t.answer("You want to be a: ", c.role).blanks(2).indented(c.indent, c.heading);
        t.blanks(c.blank_lines).raw(c.first_line).raw("\r\nInput past end of file");
        // A search, not a comparison of the whole output: the expected bytes begin at the role
        // question and leave out what comes before it.
        EXPECT_NE(run.output.find(t.bytes), std::string::npos) << run.output;
        // The general answers and the role are in the file although the section was cut short,
        // with w, the board's name, ahead of sa and p.
        EXPECT_EQ(folder.read("ALD.APP"), "h\r\ns\r\nr\r\na\r\nst\r\nc\r\nw\r\nsa\r\np\r\n " +
                                              std::string(c.role) + " \r\n");
    }
}

}  // namespace
}  // namespace terminal_test
