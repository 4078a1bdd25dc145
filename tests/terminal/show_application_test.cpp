// --show and the refusals of both options through the real binary: each answer under its
// question, and nothing in a file reaches the reader's terminal as a control byte.

#include <gtest/gtest.h>

#include <sstream>

#include "tests/terminal/group_view_fixture.hpp"

namespace terminal_test {
namespace {

namespace fs = std::filesystem;

// Control bytes, a lone CR and a byte that is CSI in an 8-bit terminal, in a complete artist's
// application.
const std::string kHostileArtist = crlf_lines({"Mal\x1b[2Jice",
                                               "M",
                                               "\x1b]0;owned\x07",
                                               "20",
                                               "\x9b"
                                               "6n",
                                               "City\r",
                                               "bbs\x7f",
                                               "ST",
                                               "555",
                                               " 2 ",
                                               "v1",
                                               "v2",
                                               "v3",
                                               "aNSiS",
                                               "big",
                                               "3",
                                               "a",
                                               "i",
                                               "t",
                                               "r"});

// The role is stored as " 2 " yet shown as "2) Artist", and a CR just before the CRLF belongs to
// the answer, so "City\r" becomes City\x0d. Byte 0x9b is a printable character in code page 437,
// the cent sign, so it comes out as U+00A2 rather than as an escape.
const std::string kHostileArtistShown =
    "GENERAL INFORMATION\n"
    "Handle: Mal\\x1b[2Jice\n"
    "Short Handle: M\n"
    "Real Name: \\x1b]0;owned\\x07\n"
    "Age: 20\n"
    "Street Address: \u00a26n\n"
    "City: City\\x0d\n"
    "State: ST\n"
    "Voice Phone Number: 555\n"
    "Where'd You Get This App? bbs\\x7f\n"
    "You want to be a: 2) Artist\n"
    "\n"
    "Artist Application\n"
    "List 3 Vouchers: \n"
    "1) v1\n"
    "2) v2\n"
    "3) v3\n"
    "Do You Make VGA's or aNSiS? aNSiS\n"
    "How Big Was You Largest Piece of Art? big\n"
    "How Many Pieces of Art Can You Produce a Month? 3\n"
    "Please attach 3 of your best works to this file\n"
    "Define ACiD: a\n"
    "Define iCE: i\n"
    "Define TaG: t\n"
    "Define RiOT: r\n";

TEST(ShowApplication, EscapeBytesAreShownNeverSent) {
    WorkFolder folder;
    // The Received line is taken from this name: 20261225T120000Z becomes 2026-12-25T12:00:00Z,
    // node2 becomes node 2, pid42 becomes process 42, and the part before .APP says how the run
    // ended. MALICE has no place in that line.
    const std::string name = "20261225T120000Z_node2_pid42_MALICE.complete.APP";
    put(fs::path(folder.path()) / "store" / "new" / name, kHostileArtist);
    const ViewRun run = run_view(folder, {"--show", "store/new/" + name});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "File: " + name +
                           "\nReceived: 2026-12-25T12:00:00Z, node 2, process 42; ended: "
                           "complete\n\n" +
                           kHostileArtistShown);
    // Goes through unsigned char because plain char may be signed: the cent sign is sent as C2 A2,
    // and a negative value would fail the 0x20 test. Bytes from 0x80 up pass here; the exact
    // comparison above settles which ones may appear.
    for (const char c : run.out) {
        const auto byte = static_cast<unsigned char>(c);
        EXPECT_TRUE(byte == '\n' || (byte >= 0x20 && byte != 0x7F)) << int{byte};
    }
    // The same file with "C" as the last argument: the cent sign is replaced by a plain c, so the
    // answer reads c6n.
    const ViewRun ascii = run_view(folder, {"--show", "store/new/" + name}, "C");
    EXPECT_NE(ascii.out.find("\nStreet Address: c6n\n"), std::string::npos) << ascii.out;
}

// A path that names a device never ends: only the first part of it is read and shown.
TEST(ShowApplication, ADeviceIsShownInPart) {
    WorkFolder folder;
    const ViewRun run = run_view(folder, {"--show", "/dev/zero"});
    EXPECT_EQ(run.status, 0) << run.err;
    // The name zero carries no date, node or process, so no Received line comes between the file
    // name and the heading. The device's NUL bytes contain no line end, so they fall to the first
    // question, written as \x00.
    EXPECT_TRUE(run.out.starts_with("File: zero\n\nGENERAL INFORMATION\nHandle: \\x00"))
        << run.out.substr(0, 80);
    // The marker must be the very last thing in the output. The min keeps the start of the printed
    // tail from wrapping below zero when the output is shorter than 80 bytes.
    EXPECT_TRUE(run.out.ends_with("...\n(the rest of the file is not shown)\n"))
        << run.out.substr(run.out.size() - std::min<std::size_t>(run.out.size(), 80));
}

// Files that end early, or hold what the program never writes: each line still shown once.
TEST(ShowApplication, FilesOfEveryShape) {
    struct Case {
        const char* what;
        std::string bytes;
        std::string after_heading;  // the lines after "GENERAL INFORMATION"
    };
    const std::string answers =
        "Handle: H\nShort Handle: SH\nReal Name: R\nAge: 19\nStreet Address: 1 Main St\n"
        "City: Springfield\nState: XY\nVoice Phone Number: 555-0100\n"
        "Where'd You Get This App? a board\n";
    const std::vector<Case> cases = {
        {"empty", "", "(the file ends here)\n"},
        {"cut in the general lines", "H\r\nS",
         "Handle: H\nShort Handle: S   (cut off: the line has no end)\n(the file ends here)\n"},
        {"refused role", crlf_lines(general("H", "R")), answers + "(the file ends here)\n"},
        {"courier who calls long distance",
         crlf_lines(plus(general("H", "R"), {" 1 ", "m", "1", "2", "3", "1", "2", "3", "1", "2",
                                             "3", "uc", "rzr", "ptg", "t", "h", "y"})),
         answers +
             "You want to be a: 1) Courier\n\nCourier Application\nModem Type and Speed:m\n"
             "List 3 of the Best Boards You're On and Their Numbers and NUP:\n1) 1\n2) 2\n3) 3\n"
             "List 3 Users The Will Vouch For You: \n1) 1\n2) 2\n3) 3\n"
             "List 3 of Your Latest Downloads: \n1) 1\n2) 2\n3) 3\nDefine UC: uc\n"
             "Define RZR: rzr\nDefine PTG: ptg\nWhat Time of Day Do You Call Out? t\n"
             "How Many Hours a Day and Days a Week Do You Modem? h\n"
             "Are You Willing To Call LD? (Y/N) y\n"},
        // The file's own rule: a section's answers come only after its last question.
        {"ended inside the artist section", crlf_lines(plus(general("H", "R"), {" 2 "})),
         answers +
             "You want to be a: 2) Artist\n\nArtist Application\n(the run ended in this section "
             "before its answers were written: a section's answers are written together after "
             "its last question, so the file keeps the general lines and the role line only)\n"},
        {"a role line the program never writes", crlf_lines(plus(general("H", "R"), {"9", "x"})),
         answers + "line 10: 9\nline 11: x\n"},
        {"lines past the last question",
         crlf_lines(plus(general("H", "R"),
                         {" 3 ", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "extra"})),
         answers +
             "You want to be a: 3) Anarchist\n\nAnarchist Application\n"
             "What Kind of Anarchy Are You Into? a\nDo You Program Your Own Anarchy Files? b\n"
             "Do You Phreak? c\nDo You Card? d\nDo You Hack? e\n"
             "Did You Like Grim Tinker's Anarchist Cookbook? f\nList 3 Vouchers:\n1) g\n2) h\n"
             "3) i\nDefine DnA: j\nDefine MiA: k\nline 22: extra\n"},
    };
    for (const Case& c : cases) {
        WorkFolder folder;
        folder.write("ALD.APP", c.bytes);
        const ViewRun run = run_view(folder, {"--show", "ALD.APP"});
        EXPECT_EQ(run.status, 0) << c.what;
        EXPECT_EQ(run.out, "File: ALD.APP\n\nGENERAL INFORMATION\n" + c.after_heading) << c.what;
    }
}

// The dialogue's own file, made by a redirected run of each role: every line --show gives
// (but the role's number) appears in the same order on the dialogue's screen, so the labels
// are the questions as asked and each answer sits under its own.
TEST(ShowApplication, FollowsTheDialogueOfEveryRole) {
    // One run of the dialogue. The count in answers covers the replies after the role number,
    // without long_distance and the area code that may follow it.
    struct Role {
        std::string number;
        std::string menu_text;
        int answers;
        std::string long_distance;  // the courier's answer after the others; "" for the rest
    };
    // The courier runs twice because its last reply decides whether one more question follows: y
    // ends the questions, N brings the area code.
    for (const Role& role : {Role{"1", "Courier", 15, "y"}, Role{"1", "Courier", 15, "N"},
                             Role{"2", "Artist", 10, ""}, Role{"3", "Anarchist", 11, ""},
                             Role{"4", "Distribution Site / Affiliate / Headquarters", 12, ""}}) {
        const std::string shown = role.number + role.long_distance;
        WorkFolder folder;
        std::vector<std::string> replies;
        for (int i = 1; i <= 9; ++i)
            replies.push_back("g" + std::to_string(i));
        // The replies g1 to g9 and r1 onwards differ from one another, so an answer shown under a
        // neighbour's question cannot match the screen line it is compared with.
        std::string input = replies_to_menu(replies) + role.number + "\r";
        for (int i = 1; i <= role.answers; ++i)
            input += "r" + std::to_string(i) + "\r";
        if (!role.long_distance.empty()) input += role.long_distance + "\r";
        const bool area_code = !role.long_distance.empty() && role.long_distance != "y";
        if (area_code) input += "212\r";
        const RedirectedRun dialogue = run_redirected(folder, input + "\r");
        ASSERT_EQ(dialogue.status, 0) << shown << dialogue.output;

        // Must follow the dialogue in the same folder, since it reads the ALD.APP which that run
        // wrote.
        const ViewRun view = run_view(folder, {"--show", "ALD.APP"});
        ASSERT_EQ(view.status, 0) << shown;
        const std::string not_kept = "(asked; its reply is not kept)";
        // Comparing the search with area_code checks both ways: the question and its note must be
        // there after N and be absent in the other four runs.
        EXPECT_EQ(view.out.find("What Area Code Do You Call? " + not_kept) != std::string::npos,
                  area_code)
            << shown << view.out;
        const std::string menu = "You want to be a: " + role.number + ") " + role.menu_text;
        EXPECT_NE(view.out.find("\n" + menu + "\n"), std::string::npos) << shown << view.out;

        std::istringstream screen(dialogue.output);
        std::vector<std::string> screen_lines;
        for (std::string line; std::getline(screen, line, '\n');) {
            // Here getline cuts at the LF alone; a CR left behind would defeat the ends_with
            // below.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            screen_lines.push_back(line);
        }
        // Starts at the heading because the File line above it is --show's own and has no
        // counterpart in the dialogue.
        std::istringstream shown_lines(view.out.substr(view.out.find("GENERAL INFORMATION")));
        // Index of the next unused screen line. It moves forward and is not reset between shown
        // lines, which is what tests the order.
        std::size_t at = 0;
        for (std::string line; std::getline(shown_lines, line);) {
            if (line.empty()) continue;
            // The dialogue's screen holds the number typed at the menu, without the role's name
            // after it.
            if (line == menu) line = "You want to be a: " + role.number;
            // The screen has the area code as typed, so the note is swapped for it before the
            // search: "What Area Code Do You Call? 212".
            if (line.ends_with(not_kept)) line.replace(line.find(not_kept), not_kept.size(), "212");
            // Screen lines that --show leaves out are skipped. Using ends_with rather than
            // equality lets a screen line have other text ahead of the question.
            while (at < screen_lines.size() && !screen_lines[at].ends_with(line))
                ++at;
            ASSERT_LT(at, screen_lines.size())
                << shown << ": not on the screen in this order: " << line;
            // Uses up the matched line, so two equal shown lines need two lines on the screen.
            ++at;
        }
    }
}

// One command line and what it must give; status 0 with an empty err marks a run that must
// succeed.
struct Refusal {
    std::vector<std::string> arguments;
    std::string settings;  // aldoran.ini, when not empty
    int status;
    std::string err;
};

TEST(GroupView, RefusalsAreOneLineAndAStatus) {
    const std::string kNothingFiled =
        "aldoran: applications: 0, unseen: 0, complete: 0, still being written: 0\n";
    const std::string malformed = "[boards]\nvelvet_static = nine\n";
    const std::vector<Refusal> cases = {
        {{"--list"}, "", 66, "aldoran: applications: No such file or directory\n"},
        {{"--list", "nowhere"}, "", 66, "aldoran: nowhere: No such file or directory\n"},
        {{"--list", "nonew"}, "", 66, "aldoran: nonew/new: No such file or directory\n"},
        {{"--list", "aldoran.add"}, "", 66, "aldoran: aldoran.add: Not a directory\n"},
        {{"--show", "nowhere"}, "", 66, "aldoran: nowhere: No such file or directory\n"},
        {{"--show", "nonew"}, "", 66, "aldoran: nonew: Is a directory\n"},
        {{"--show", "bad\x1b[2Jname"},
         "",
         66,
         "aldoran: bad\\x1b[2Jname: No such file or directory\n"},
        // The settings are read only for the folder they name.
        {{"--list"},
         malformed,
         78,
         "aldoran: aldoran.ini, line 2: velvet_static must be a dial-up number of 10 digits, "
         "such as 313.555.0162\n"},
        {{"--list", "elsewhere"}, malformed, 0, kNothingFiled},
        {{"--list"}, "[applications]\nfolder = elsewhere\n", 0, kNothingFiled},
        {{"--show", "aldoran.add"}, malformed, 0, ""},
        {{"--show"},
         "",
         64,
         "aldoran: option '--show' needs the path of an application file; see 'aldoran --help'\n"},
        {{"--json"},
         "",
         64,
         "aldoran: option '--json' goes with --list only; see 'aldoran --help'\n"},
        {{"--list", "a", "b"}, "", 64, "aldoran: unexpected argument 'b'; see 'aldoran --help'\n"},
    };
    for (const Refusal& c : cases) {
        const std::string shown = ::testing::PrintToString(c.arguments) + " " + c.settings;
        WorkFolder folder;
        folder.write("aldoran.add", "ADVERT\r\n");
        fs::create_directories(fs::path(folder.path()) / "nonew");
        fs::create_directories(fs::path(folder.path()) / "elsewhere" / "new");
        if (!c.settings.empty()) folder.write("aldoran.ini", c.settings);
        const ViewRun run = run_view(folder, c.arguments);
        EXPECT_EQ(run.status, c.status) << shown;
        EXPECT_EQ(run.err, c.err) << shown;
        EXPECT_FALSE(folder.read("ALD.APP").has_value()) << shown;
    }
}

}  // namespace
}  // namespace terminal_test
