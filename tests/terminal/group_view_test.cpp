// --list and --show on stores and files made here, read through the real binary: what a reader
// sees, what a script parses, and that nothing in a file reaches the reader's terminal as a
// control byte.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tests/terminal/program_fixture.hpp"

namespace terminal_test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// What one run of the program left behind: its exit status and the bytes of its two output
// streams. The status keeps -1 when the program has not ended within the wait, so a hang shows as
// a wrong status instead of blocking the test.
struct ViewRun {
    int status = -1;
    std::string out;
    std::string err;
};

// The program with these arguments in the folder, standard streams redirected. `before` goes
// in front of the program on the command line (a command that runs it as another user).
ViewRun run_view(const WorkFolder& folder, const std::vector<std::string>& arguments,
                 const std::string& locale = "C.UTF-8",
                 const std::vector<std::string>& before = {}) {
    // The captured streams go to a folder of their own. Inside the tested folder they would show
    // up as new files in the snapshots taken before and after a run.
    WorkFolder streams;
    SessionOptions options = program_in(folder);
    // The prefix goes in at the front and the arguments at the end, so the command line reads
    // prefix, program, arguments, whatever program_in already put there.
    options.argv.insert(options.argv.begin(), before.begin(), before.end());
    options.argv.insert(options.argv.end(), arguments.begin(), arguments.end());
    options.locale = locale;
    // With neither a file nor bytes named for it, standard input is at its end from the start, so
    // a program that tried to ask something would read nothing.
    options.stdin_from_pty = false;
    options.stdout_to_pty = false;
    options.stdout_file = streams.path() + "/out";
    options.stderr_to_pty = false;
    options.stderr_file = streams.path() + "/err";
    ViewRun run;
    {
        // The inner block ends the session before the two files are read, so nothing of it is
        // still writing to them.
        TerminalSession session(options);
        run.status = session.wait_exit(std::chrono::seconds(60)).value_or(-1);
    }
    run.out = streams.read("out").value_or("");
    run.err = streams.read("err").value_or("");
    return run;
}

// The last line gets its CR LF too, so {"H", "SH"} becomes "H\r\nSH\r\n" and an empty list gives
// an empty file. A line cut short has to be written out by hand.
std::string crlf_lines(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& line : lines)
        bytes += line + "\r\n";
    return bytes;
}

// The nine general lines in the order of the file, which is not the order on the page: the source
// of the application ("a board") is the seventh line here, before state and phone number, while
// --show prints it ninth, after them.
std::vector<std::string> general(const std::string& handle, const std::string& real_name) {
    return {handle, "SH", real_name, "19", "1 Main St", "Springfield", "a board", "XY", "555-0100"};
}

std::vector<std::string> plus(std::vector<std::string> lines,
                              const std::vector<std::string>& more) {
    lines.insert(lines.end(), more.begin(), more.end());
    return lines;
}

// Makes the missing parent folders first. The stream is a temporary, so the file is flushed and
// closed by the end of the statement and a program started afterwards reads it whole.
void put(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Every path under the folder with its bytes ("/" for a folder), to see that nothing changed.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
    // Comparing two of these maps finds a file added, removed, renamed or rewritten, but not a
    // change of permissions or times, which are not recorded.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        // Names relative to the folder keep the keys independent of where the work folder lies.
        const std::string name = fs::relative(entry.path(), folder).string();
        if (entry.is_directory()) {
            files[name] = "/";
        } else {
            std::ifstream in(entry.path(), std::ios::binary);
            std::stringstream bytes;
            bytes << in.rdbuf();
            files[name] = bytes.str();
        }
    }
    return files;
}

// A store with one application for each way a run ends, filed in another order than their
// times, beside files that are no filed application.
void make_store_of_every_ending(const fs::path& store) {
    // A filed name carries the time, node, process, a short handle and the ending, and the listing
    // takes the first, second and last from it. The handle, real name and role come from the lines
    // inside, so an empty file still has a time and an ending but null for the rest.
    const fs::path filed = store / "new";
    put(filed / "20261225T210543Z_node3_pid12345_SKYWALKR.complete.APP",
        crlf_lines(plus(general("SKYWALKER", "Luke Sk\x82walker"),
                        {" 1 ", "USR 14.4", "b1", "b2", "b3", "u1", "u2", "u3", "d1", "d2", "d3",
                         "uc", "rzr", "ptg", "night", "8/7", "n"})));
    put(filed / "20261224T080000Z_node1_pid201_BREAKER.break.APP", "");
    put(filed / "20261224T090000Z_node2_pid202_PICKY.refused-role.APP",
        crlf_lines(general("Picky", "P. Icky")));
    // The escape sequence is in the handle inside the file, while the name has only GONE31M, so
    // the listing has to make the content harmless to print and cannot rely on the name.
    put(filed / "20261224T100000Z_node0_pid203_GONE31M.hang-up.APP",
        crlf_lines(plus(general("GONE\x1b[31m", "Gone Girl"), {" 3 ", "chaos"})));
    put(filed / "20261224T110000Z_node4_pid204_SLEEPY.idle.APP",
        crlf_lines(plus(general("Sleepy", "Z"), {" 2 "})));
    put(filed / "20261224T120000Z_node4_pid205_LATE.time-up.APP",
        crlf_lines(plus(general("Late", "L8"), {" 4 ", "The Board"})));
    put(filed / "20261224T130000Z_node5_pid206_NONAME.terminated.APP", "");
    // A full disk stopped the run inside the general lines: the last has no line end.
    put(filed / "20261226T000000Z_node1_pid207_FULL.error-61.APP", "Full\r\nF\r\nFu Ll\r\n1");
    put(filed / "20261223T235959Z_node7_pid208_KILLED.killed.APP",
        crlf_lines(plus(general("Killed", "K"), {" 1 ", "2400"})));
    // Same time, node and process as the BREAKER application above, so the time alone does not
    // settle their order. The expected listings put this one first, as the order of the names
    // does: '-' (0x2D) comes before '.' (0x2E).
    put(filed / "20261224T080000Z_node1_pid201_BREAKER-2.complete.APP",
        crlf_lines(plus(general("Breaker", "B2"), {" 2 "})));
    // Three entries that must be passed over for different reasons: a name of another form, a name
    // with no ending before .APP, and a proper name that belongs to a folder.
    put(filed / "README.txt", "not an application\n");
    put(filed / "20261224T140000Z_node1_pid9_WRITING.APP", "");
    fs::create_directories(filed / "20261224T150000Z_node1_pid10_FOLDER.complete.APP");
    // An application still in tmp is counted in a note but gets no row in the listing.
    put(store / "tmp" / "20261226T010000Z_node2_pid300_LIVE.APP", crlf_lines({"Live"}));
}

// What --list writes to standard error for this store, apart from the rows, so a script can parse
// standard output as it is. The notes follow the order of the names, digits before the R of
// README, and the count for tmp comes last.
const std::string kPassedOver =
    "aldoran: passed over store/new/20261224T140000Z_node1_pid9_WRITING.APP: not the name of a "
    "filed application\n"
    "aldoran: passed over store/new/20261224T150000Z_node1_pid10_FOLDER.complete.APP: not a "
    "regular file\n"
    "aldoran: passed over store/new/README.txt: not the name of a filed application\n"
    "aldoran: 1 application in store/tmp is not filed yet: a run still going on, or a killed one "
    "that the next run files\n";

TEST(StoreListing, EveryEndingAsJsonLinesOldestFirst) {
    WorkFolder folder;
    make_store_of_every_ending(fs::path(folder.path()) / "store");
    // Taken after the store is complete and before the run, so a difference later can only come
    // from the run.
    const auto before = snapshot(folder.path());
    const ViewRun run = run_view(folder, {"--list", "--json", "store"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, kPassedOver);
    EXPECT_EQ(snapshot(folder.path()), before) << "the listing changed the store";

    // Builds the object expected for one application. The member "complete" follows from the
    // ending, and a missing handle, real name or role is passed as nullptr, which makes a JSON
    // null and not an empty string.
    const auto entry = [](const std::string& file, const std::string& received, int node,
                          const json& handle, const json& real_name, const json& role,
                          const std::string& ended) {
        return json{{"file", file},     {"received", received},           {"node", node},
                    {"handle", handle}, {"real_name", real_name},         {"role", role},
                    {"ended", ended},   {"complete", ended == "complete"}};
    };
    // The ending error-61 in the name is split in the JSON into "error" and the number 61. Objects
    // are compared whole, so the other entries must not have an error_number at all. The role is
    // null because the file stops inside its fourth line.
    json full_disk = entry("20261226T000000Z_node1_pid207_FULL.error-61.APP",
                           "2026-12-26T00:00:00Z", 1, "Full", "Fu Ll", nullptr, "error");
    full_disk["error_number"] = 61;
    // Sorted by the time received, not by the order in which the files were made: the killed run
    // of 23 December was written late but comes first.
    const std::vector<json> expected = {
        entry("20261223T235959Z_node7_pid208_KILLED.killed.APP", "2026-12-23T23:59:59Z", 7,
              "Killed", "K", 1, "killed"),
        entry("20261224T080000Z_node1_pid201_BREAKER-2.complete.APP", "2026-12-24T08:00:00Z", 1,
              "Breaker", "B2", 2, "complete"),
        entry("20261224T080000Z_node1_pid201_BREAKER.break.APP", "2026-12-24T08:00:00Z", 1, nullptr,
              nullptr, nullptr, "break"),
        entry("20261224T090000Z_node2_pid202_PICKY.refused-role.APP", "2026-12-24T09:00:00Z", 2,
              "Picky", "P. Icky", nullptr, "refused-role"),
        entry("20261224T100000Z_node0_pid203_GONE31M.hang-up.APP", "2026-12-24T10:00:00Z", 0,
              "GONE\x1b[31m", "Gone Girl", 3, "hang-up"),
        entry("20261224T110000Z_node4_pid204_SLEEPY.idle.APP", "2026-12-24T11:00:00Z", 4, "Sleepy",
              "Z", 2, "idle"),
        entry("20261224T120000Z_node4_pid205_LATE.time-up.APP", "2026-12-24T12:00:00Z", 4, "Late",
              "L8", 4, "time-up"),
        entry("20261224T130000Z_node5_pid206_NONAME.terminated.APP", "2026-12-24T13:00:00Z", 5,
              nullptr, nullptr, nullptr, "terminated"),
        entry("20261225T210543Z_node3_pid12345_SKYWALKR.complete.APP", "2026-12-25T21:05:43Z", 3,
              "SKYWALKER", "Luke Sk\u00e9walker", 1, "complete"),
        full_disk,
    };
    std::istringstream lines(run.out);
    std::string line;
    std::size_t count = 0;
    while (std::getline(lines, line)) {
        // Must stop the test and not just report, because the next line uses count as an index
        // into expected.
        ASSERT_LT(count, expected.size()) << "an extra line: " << line;
        // Parsed values are compared, so the order of the members in the printed line does not
        // matter.
        EXPECT_EQ(json::parse(line), expected[count]) << line;
        // The escape byte is written as JSON's \u001b, never raw.
        EXPECT_EQ(line.find('\x1b'), std::string::npos) << line;
        ++count;
    }
    // The loop catches extra or wrong lines; this catches a listing that stops early.
    EXPECT_EQ(count, expected.size());
}

TEST(StoreListing, EveryEndingAsATableForTheReadersTerminal) {
    WorkFolder folder;
    make_store_of_every_ending(fs::path(folder.path()) / "store");
    const std::string table =
        "received              node  handle        real name       role                 ended\n"
        "2026-12-23T23:59:59Z     7  Killed        K               1 courier            killed\n"
        "2026-12-24T08:00:00Z     1  Breaker       B2              2 artist             complete\n"
        "2026-12-24T08:00:00Z     1  -             -               -                    break\n"
        "2026-12-24T09:00:00Z     2  Picky         P. Icky         -                    "
        "refused-role\n"
        "2026-12-24T10:00:00Z     0  GONE\\x1b[31m  Gone Girl       3 anarchist          hang-up\n"
        "2026-12-24T11:00:00Z     4  Sleepy        Z               2 artist             idle\n"
        "2026-12-24T12:00:00Z     4  Late          L8              4 distribution site  time-up\n"
        "2026-12-24T13:00:00Z     5  -             -               -                    "
        "terminated\n"
        "2026-12-25T21:05:43Z     3  SKYWALKER     Luke Sk\u00e9walker  1 courier            "
        "complete\n"
        "2026-12-26T00:00:00Z     1  Full          Fu Ll           -                    "
        "error-61\n";
    const ViewRun run = run_view(folder, {"--list", "store"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, table);
    EXPECT_EQ(run.err, kPassedOver);

    // A locale of another character set gets the closest ASCII letter for a glyph.
    const ViewRun ascii = run_view(folder, {"--list", "store"}, "C");
    // The replacement is one letter for one glyph, so the name is still 14 columns wide and
    // exactly two spaces separate it from the role.
    EXPECT_NE(ascii.out.find("  Luke Skewalker  1 courier  "), std::string::npos) << ascii.out;
}

// Where a store would leave nothing to read without its owner's rights: a folder and files the
// program may read but not change. Root reads everything, so it reads as another user here.
TEST(StoreListing, AStoreItMayOnlyReadIsListedAndLeftAsItWas) {
    WorkFolder folder;
    const fs::path store = fs::path(folder.path()) / "store";
    make_store_of_every_ending(store);
    // Without this folder the store still holds its ten filed applications, but the notes on
    // standard error no longer match kPassedOver, so the check below looks for a part of them.
    fs::remove(store / "new" / "20261224T150000Z_node1_pid10_FOLDER.complete.APP");
    std::vector<std::string> as_reader;
    // Permission bits do not hold root back, so under root the program runs as user 65534, without
    // root's supplementary groups. The files must belong to that user as well, because the
    // permissions set below give rights to the owner alone.
    if (::geteuid() == 0) {
        as_reader = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
        for (const auto& entry : fs::recursive_directory_iterator(folder.path()))
            ASSERT_EQ(::chown(entry.path().c_str(), 65534, 65534), 0) << entry.path();
        // The recursive iterator visits what is inside a folder but not the folder itself, so the
        // top one needs its own call.
        ASSERT_EQ(::chown(folder.path().c_str(), 65534, 65534), 0);
    }
    // Replaces the permissions instead of adding to them: files become read-only, and folders keep
    // read and execute, since without execute nothing inside could be opened.
    for (const auto& entry : fs::recursive_directory_iterator(store)) {
        fs::permissions(entry.path(), entry.is_directory()
                                          ? fs::perms::owner_read | fs::perms::owner_exec
                                          : fs::perms::owner_read);
    }
    // The store itself is not among the entries of the loop above. Without write permission here
    // the program cannot create, rename or remove anything directly in it.
    fs::permissions(store, fs::perms::owner_read | fs::perms::owner_exec);
    // Writable again afterwards, so the folder can go whatever the test found.
    struct Writable {
        fs::path store;
        // Runs on every way out of the test, a failed ASSERT after this point included, and before
        // the destructor of the work folder, which was declared earlier. The calls take an error
        // code because an exception must not leave a destructor.
        ~Writable() {
            std::error_code ignored;
            fs::permissions(store, fs::perms::owner_all, fs::perm_options::add, ignored);
            for (const auto& entry : fs::recursive_directory_iterator(store, ignored))
                fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        }
    } writable{store};
    const auto before = snapshot(folder.path());
    const ViewRun run = run_view(folder, {"--list", "--json", "store"}, "C.UTF-8", as_reader);
    EXPECT_EQ(run.status, 0) << run.err;
    // One JSON line for each of the ten filed applications.
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 10) << run.out;
    EXPECT_NE(run.err.find("1 application in store/tmp is not filed yet"), std::string::npos)
        << run.err;
    EXPECT_EQ(snapshot(folder.path()), before);
}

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
    const std::string name = "20261225T120000Z_node2_pid42_MALICE.complete.APP";
    put(fs::path(folder.path()) / "store" / "new" / name, kHostileArtist);
    const ViewRun run = run_view(folder, {"--show", "store/new/" + name});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    // Time, node, process and ending in the heading are read from the file name: node2 and pid42
    // become "node 2, process 42".
    EXPECT_EQ(run.out, "File: " + name +
                           "\nReceived: 2026-12-25T12:00:00Z, node 2, process 42; ended: "
                           "complete\n\n" +
                           kHostileArtistShown);
    for (const char c : run.out) {
        // Where char is signed, the UTF-8 bytes of the cent sign (0xC2 0xA2) would be negative and
        // fail the comparison with 0x20, hence the conversion first.
        const auto byte = static_cast<unsigned char>(c);
        EXPECT_TRUE(byte == '\n' || (byte >= 0x20 && byte != 0x7F)) << int{byte};
    }
    // In the C locale the cent sign has no character of its own and becomes the letter c.
    const ViewRun ascii = run_view(folder, {"--show", "store/new/" + name}, "C");
    EXPECT_NE(ascii.out.find("\nStreet Address: c6n\n"), std::string::npos) << ascii.out;
}

// Files that end early, or hold what the program never writes: each line still shown once.
TEST(ShowApplication, FilesOfEveryShape) {
    // The contents of one file and the page expected for it. The first member only names the case
    // in a failure message.
    struct Case {
        const char* what;
        std::string bytes;
        std::string after_heading;  // the lines after "GENERAL INFORMATION"
    };
    // The nine general answers as the page shows them, with the line "a board" moved from seventh
    // in the file to last.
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
        // ALD.APP does not have the form of a filed name, so the heading expected below has no
        // line with time, node and process.
        folder.write("ALD.APP", c.bytes);
        const ViewRun run = run_view(folder, {"--show", "ALD.APP"});
        // A short or odd file is still shown successfully; the shape of the content never changes
        // the status.
        EXPECT_EQ(run.status, 0) << c.what;
        EXPECT_EQ(run.out, "File: ALD.APP\n\nGENERAL INFORMATION\n" + c.after_heading) << c.what;
    }
}

// The dialogue's own file, made by a redirected run of each role: every line --show gives
// (but the role's number) appears in the same order on the dialogue's screen, so the labels
// are the questions as asked and each answer sits under its own.
TEST(ShowApplication, FollowsTheDialogueOfEveryRole) {
    // One path through the dialogue. The count of answers leaves out the long distance question,
    // which has its own member because its reply decides whether one more question follows.
    struct Role {
        std::string number;
        std::string menu_text;
        int answers;
        std::string long_distance;  // the courier's answer after the others; "" for the rest
    };
    // The courier comes twice, once for each branch of the long distance question: "y" ends the
    // questions there, "N" leads to the area code.
    for (const Role& role : {Role{"1", "Courier", 15, "y"}, Role{"1", "Courier", 15, "N"},
                             Role{"2", "Artist", 10, ""}, Role{"3", "Anarchist", 11, ""},
                             Role{"4", "Distribution Site / Affiliate / Headquarters", 12, ""}}) {
        // Tells the cases apart in failure messages, for example "1N" for the courier who does not
        // call long distance.
        const std::string shown = role.number + role.long_distance;
        WorkFolder folder;
        // Replies g1 to g9, and r1 onwards below, differ from one another, so an answer shown
        // under the wrong question does not match the screen.
        std::vector<std::string> replies;
        for (int i = 1; i <= 9; ++i)
            replies.push_back("g" + std::to_string(i));
        std::string input = replies_to_menu(replies) + role.number + "\r";
        for (int i = 1; i <= role.answers; ++i)
            input += "r" + std::to_string(i) + "\r";
        if (!role.long_distance.empty()) input += role.long_distance + "\r";
        // Any reply other than "y" counts as a no here, and the dialogue then asks for the area
        // code, which needs a reply of its own.
        const bool area_code = !role.long_distance.empty() && role.long_distance != "y";
        if (area_code) input += "212\r";
        const RedirectedRun dialogue = run_redirected(folder, input + "\r");
        ASSERT_EQ(dialogue.status, 0) << shown << dialogue.output;

        // Reads the file the dialogue has just written in the same folder, so the run above must
        // have succeeded first.
        const ViewRun view = run_view(folder, {"--show", "ALD.APP"});
        ASSERT_EQ(view.status, 0) << shown;
        // The area code is asked but not saved, so --show prints this remark in the place of the
        // answer.
        const std::string not_kept = "(asked; its reply is not kept)";
        // Compares two truth values, so it fails both when the question is missing after "N" and
        // when it appears in a case that never asked it.
        EXPECT_EQ(view.out.find("What Area Code Do You Call? " + not_kept) != std::string::npos,
                  area_code)
            << shown << view.out;
        const std::string menu = "You want to be a: " + role.number + ") " + role.menu_text;
        EXPECT_NE(view.out.find("\n" + menu + "\n"), std::string::npos) << shown << view.out;

        std::istringstream screen(dialogue.output);
        std::vector<std::string> screen_lines;
        for (std::string line; std::getline(screen, line, '\n');) {
            // The captured screen text can end its lines with CR LF. A CR left at the end would
            // defeat the ends_with comparison below.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            screen_lines.push_back(line);
        }
        // The lines above this heading describe the file and have no counterpart on the dialogue's
        // screen.
        std::istringstream shown_lines(view.out.substr(view.out.find("GENERAL INFORMATION")));
        // Position in the screen lines. It only moves forward, which is what makes the search
        // below a check of the order and not just of presence.
        std::size_t at = 0;
        for (std::string line; std::getline(shown_lines, line);) {
            if (line.empty()) continue;
            // On the screen the question is followed by the typed number alone; the ") Courier"
            // part is added by --show, so it is taken off before the search.
            if (line == menu) line = "You want to be a: " + role.number;
            // Puts back the 212 that was typed, so that the question with its reply can be found
            // on the screen.
            if (line.ends_with(not_kept)) line.replace(line.find(not_kept), not_kept.size(), "212");
            // Compares the end of a screen line, since other text may stand on it before the
            // question.
            while (at < screen_lines.size() && !screen_lines[at].ends_with(line))
                ++at;
            ASSERT_LT(at, screen_lines.size())
                << shown << ": not on the screen in this order: " << line;
            // Steps past the line just matched, so two equal lines on the page need two on the
            // screen.
            ++at;
        }
    }
}

// One command line with the settings file it finds, and the exact status and error text it must
// give. A case with status 0 and empty text is a run that must succeed silently.
struct Refusal {
    std::vector<std::string> arguments;
    std::string settings;  // aldoran.ini, when not empty
    int status;
    std::string err;
};

TEST(GroupView, RefusalsAreOneLineAndAStatus) {
    // The value is on the second line of the file, which is the line number the expected message
    // names.
    const std::string malformed = "[boards]\nvelvet_static = nine\n";
    // The statuses fall into groups: 66 for a path that cannot be read as asked, 78 for settings
    // that do not parse, 64 for a wrong command line. Without a folder argument --list uses the
    // folder from the settings, or "applications" if there are none. An explicit folder makes the
    // settings unnecessary, so the malformed file does no harm there.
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
        {{"--list", "elsewhere"}, malformed, 0, ""},
        {{"--list"}, "[applications]\nfolder = elsewhere\n", 0, ""},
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
        // Each case gets the same three things to run into: a plain file where a folder is
        // expected, a folder without "new", and an empty but proper store.
        folder.write("aldoran.add", "ADVERT\r\n");
        fs::create_directories(fs::path(folder.path()) / "nonew");
        fs::create_directories(fs::path(folder.path()) / "elsewhere" / "new");
        // With no settings given the file is left out altogether, which is a different case from
        // an empty one.
        if (!c.settings.empty()) folder.write("aldoran.ini", c.settings);
        const ViewRun run = run_view(folder, c.arguments);
        EXPECT_EQ(run.status, c.status) << shown;
        EXPECT_EQ(run.err, c.err) << shown;
        // ALD.APP is what the dialogue writes, so its absence shows that none of these command
        // lines fell through into taking an application.
        EXPECT_FALSE(folder.read("ALD.APP").has_value()) << shown;
    }
}

}  // namespace
}  // namespace terminal_test
