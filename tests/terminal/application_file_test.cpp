// What full runs leave in ALD.APP, with standard input and output redirected.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/text.hpp"
#include "tests/terminal/program_fixture.hpp"
#include "tests/terminal/terminal_harness.hpp"

namespace terminal_test {
namespace {

using Lines = std::vector<std::string>;
using test_support::numbered;

std::string file_of(const Lines& lines) {
    std::string bytes;
    for (const std::string& line : lines)
        bytes += line + "\r\n";
    return bytes;
}

Lines answers(const std::string& prefix, int count) {
    Lines lines;
    for (int i = 1; i <= count; ++i)
        lines.push_back(prefix + std::to_string(i));
    return lines;
}

// General answers as typed, and the nine lines they give in the file.
const std::string kGeneralInput =
    "\rhandle\rshort\rreal name\r\rstreet\r\"Irvine, CA\"\rstate\rphone\rwhere\r";
const Lines kGeneralLines{"handle",     "short", "real name", "",     "street",
                          "Irvine, CA", "where", "state",     "phone"};

Lines concat(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct FileCase {
    const char* name;
    std::string input;  // after the general answers
    Lines file;         // after the nine general lines
};

void PrintTo(const FileCase& c, std::ostream* os) {
    *os << c.name;
}

class ApplicationFileCases : public ::testing::TestWithParam<FileCase> {};

TEST_P(ApplicationFileCases, HoldTheAnswersInTheirOrder) {
    const FileCase& c = GetParam();
    WorkFolder folder;
    folder.write("ALD.APP", std::string(10000, 'X'));  // an older, longer application
    const RedirectedRun run = run_redirected(folder, kGeneralInput + c.input);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(folder.read("ALD.APP"), file_of(concat(kGeneralLines, c.file)));
}

const Lines kCourierAnswers = answers("c", 15);

INSTANTIATE_TEST_SUITE_P(
    FullRuns, ApplicationFileCases,
    ::testing::Values(
        FileCase{"courier_calling_long_distance", "1\r" + numbered("c", 15) + "y\r\r",
                 concat(concat({" 1 "}, kCourierAnswers), {"y"})},
        FileCase{"courier_asked_for_the_area_code", "1\r" + numbered("c", 15) + "Y\r714\r\r",
                 concat(concat({" 1 "}, kCourierAnswers), {"Y"})},
        FileCase{"artist", "2\r" + numbered("a", 10) + "\r", concat({" 2 "}, answers("a", 10))},
        FileCase{"anarchist", "3\r" + numbered("n", 11) + "\r", concat({" 3 "}, answers("n", 11))},
        FileCase{"distribution_site", "4\r" + numbered("d", 12) + "\r",
                 concat({" 4 "}, answers("d", 12))},
        FileCase{"refused_choice", "5\r", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ApplicationFile, TheAreaCodeIsAskedButNotKept) {
    WorkFolder folder;
    const RedirectedRun asked =
        run_redirected(folder, kGeneralInput + "1\r" + numbered("c", 15) + "n\r714\r\r");
    EXPECT_NE(asked.output.find("What Area Code Do You Call? 714"), std::string::npos);
    EXPECT_EQ(folder.read("ALD.APP")->find("714"), std::string::npos);
    const RedirectedRun skipped =
        run_redirected(folder, kGeneralInput + "1\r" + numbered("c", 15) + "y\r\r");
    EXPECT_EQ(skipped.output.find("Area Code"), std::string::npos);
}

// Each section writes the role line at its own point of its opening, and a full disk there shows
// it: the courier stops on a cleared screen, the others under their heading.
TEST(ApplicationFile, AFullDiskAtTheRoleLineStopsTheSectionWhereItWritesIt) {
    struct Case {
        const char* role;
        const char* heading;
        bool heading_shown;
    };
    for (const Case& c :
         {Case{"1", "Courier Application", false}, Case{"2", "Artist Application", true},
          Case{"3", "Anarchist Application", true},
          Case{"4", "Distribution Site Application", true}}) {
        SCOPED_TRACE(c.role);
        WorkFolder folder;
        SessionOptions options = program_in(folder);
        options.argv = {"prlimit", "--fsize=100", build_dir_binary()};
        options.stdin_from_pty = false;
        // The nine general lines take 509 of the buffer's 512 bytes, so the role line's write
        // is the one that meets the limit.
        std::string input = "\r";
        for (int i = 0; i < 8; ++i)
            input += std::string(54, 'g') + "\r";
        options.stdin_bytes = input + std::string(59, 'w') + "\r" + c.role + "\r";
        TerminalSession session(options);
        ASSERT_EQ(session.wait_exit(), 61);
        const std::string screen = session.screen_text();
        EXPECT_NE(screen.find("Disk full in module ALDO     at address "), std::string::npos)
            << screen;
        EXPECT_EQ(screen.find(c.heading) != std::string::npos, c.heading_shown) << screen;
        // Every section clears the menu away before it writes the role line.
        EXPECT_EQ(screen.find("You want to be a: "), std::string::npos) << screen;
    }
}

TEST(ApplicationFile, ASecondRunInTheSameFolderIsRefusedAndCutsNothing) {
    WorkFolder folder;
    SessionOptions first = program_in(folder);
    TerminalSession session(first);
    ASSERT_TRUE(session.wait_for_text("Press Any Key to Begin..."));
    session.type("\rfirst\rF\r");
    ASSERT_TRUE(session.wait_for_text("Real Name: "));
    session.type("First Applicant\r");
    ASSERT_TRUE(session.wait_for_text("Age: "));

    const RedirectedRun second = run_redirected(folder, "\rsecond\rS\r");
    EXPECT_NE(second.output.find("\r\nPermission denied in module ALDO     at address "),
              std::string::npos)
        << second.output;
    EXPECT_EQ(second.output.find("Real Name: "), std::string::npos);

    session.type("19\rst\rci\rsa\rph\rwh\r5\r");
    EXPECT_EQ(session.wait_exit(), 0);
    EXPECT_EQ(folder.read("ALD.APP"),
              file_of({"first", "F", "First Applicant", "19", "st", "ci", "wh", "sa", "ph"}));
}

// The screen's report is the same wherever standard error goes; the system's words go to
// standard error only when it is not the screen's terminal.
TEST(ApplicationFile, AFullDiskIsReportedAndKeepsWhatReachedTheFile) {
    for (const bool stderr_to_pty : {true, false}) {
        WorkFolder folder;
        // A file limit of one 512-byte block stands in for a full disk: the first buffer
        // reaches the file, the rest fails at the close.
        SessionOptions options = program_in(folder);
        options.argv = {"/bin/sh", "-c", "ulimit -f 1; exec \"$0\"", build_dir_binary()};
        options.stdin_from_pty = false;
        options.stderr_to_pty = stderr_to_pty;
        options.stderr_file = folder.path() + "/.stderr";
        const std::string first(250, 'a');
        const std::string second(250, 'b');
        options.stdin_bytes = "\r" + first + "\r" + second + "\r" + std::string(100, 'c') +
                              "\rage\rst\rci\rsa\rph\rwh\r5\r";
        // Standard output stays on the terminal: the limit would stop a redirected one too.
        TerminalSession session(options);
        ASSERT_EQ(session.wait_exit(), 61);
        EXPECT_TRUE(session.screen_text().find("Disk full in module ALDO     at address ") !=
                    std::string::npos)
            << session.screen_text();
        const std::string expected = first + "\r\n" + second + "\r\n" + std::string(100, 'c');
        EXPECT_EQ(folder.read("ALD.APP"), expected.substr(0, 512));
        if (stderr_to_pty) {
            EXPECT_EQ(session.output_bytes().find("aldoran:"), std::string::npos);
        } else {
            EXPECT_EQ(folder.read(".stderr"), "aldoran: ALD.APP: File too large\n");
        }
    }
}

TEST(ApplicationFile, ACurrentDirectoryRemovedBeforeTheFileIsMadeIsAMissingPath) {
    WorkFolder folder;
    const std::string work = folder.path() + "/work";
    ASSERT_EQ(::mkdir(work.c_str(), 0700), 0);
    SessionOptions options = program_in(folder);
    options.cwd = work;
    options.stderr_to_pty = false;
    options.stderr_file = folder.path() + "/.stderr";
    TerminalSession session(options);
    ASSERT_TRUE(session.wait_for_text("Press Any Key to Begin..."));
    session.type("\rhandle\r");
    ASSERT_TRUE(session.wait_for_text("Short Handle: "));
    ASSERT_EQ(::rmdir(work.c_str()), 0);
    session.type("short\r");
    ASSERT_TRUE(session.wait_for_text("Hit any key to return to system")) << session.screen_text();
    EXPECT_NE(session.screen_text().find("Path not found in module ALDO     at address "),
              std::string::npos)
        << session.screen_text();
    // The closing prompt takes only a key typed after its pause.
    EXPECT_FALSE(session.wait_until([](const TerminalSession& s) { return s.exited(); },
                                    std::chrono::seconds(1)));
    EXPECT_EQ(session.answer_closing_prompt(" "), 76);
    EXPECT_EQ(folder.read(".stderr"), "aldoran: ALD.APP: No such file or directory\n");
}

// The file is opened once, and the file system sees one write per 512 bytes printed and one
// at the close, then the wait for the medium before the close.
TEST(ApplicationFile, IsOpenedOnceWrittenInBlocksOf512BytesAndSyncedBeforeTheClose) {
    WorkFolder folder;
    {
        SessionOptions probe = program_in(folder);
        probe.argv = {"strace", "-o", "/dev/null", "true"};
        TerminalSession session(probe);
        if (session.wait_exit() != 0) GTEST_SKIP() << "strace cannot trace processes here";
    }
    const std::string trace = folder.path() + "/.trace";
    SessionOptions options = program_in(folder);
    options.argv = {"strace",          "-o", trace, "-e", "trace=openat,write,fdatasync,close",
                    build_dir_binary()};
    // The leak checker cannot run under a tracer; the sanitizer build finds leaks everywhere else.
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    options.env.emplace_back(
        "ASAN_OPTIONS", std::string(sanitizer != nullptr ? sanitizer : "") + ":detect_leaks=0");
    options.stdin_from_pty = false;
    // Nine general answers of 99 bytes and a line end each, and the refused role: 909 bytes.
    std::string input = "\r";
    for (int i = 0; i < 9; ++i)
        input += std::string(99, static_cast<char>('a' + i)) + "\r";
    options.stdin_bytes = input + "5\r";
    options.stdout_to_pty = false;
    options.stdout_file = folder.path() + "/.stdout";
    {
        TerminalSession session(options);
        ASSERT_EQ(session.wait_exit(std::chrono::seconds(30)), 0);
    }
    std::istringstream lines(folder.read(".trace").value_or(""));
    const std::regex opened(R"re(openat\(.*"ALD\.APP".* = (\d+)$)re");
    int opens = 0;
    std::string fd;
    std::vector<std::string> calls;  // on the file's descriptor, in order
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (std::regex_search(line, match, opened)) {
            ++opens;
            fd = match[1];
        } else if (fd.empty()) {
            continue;
        } else if (line.rfind("write(" + fd + ",", 0) == 0) {
            calls.push_back("write " + line.substr(line.rfind('=') + 2));
        } else if (line.rfind("fdatasync(" + fd + ")", 0) == 0) {
            calls.push_back("fdatasync");
        } else if (line.rfind("close(" + fd + ")", 0) == 0) {
            calls.push_back("close");
            fd.clear();
        }
    }
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(calls, (std::vector<std::string>{"write 512", "write 397", "fdatasync", "close"}));
    EXPECT_EQ(folder.read("ALD.APP")->size(), 909u);
}

}  // namespace
}  // namespace terminal_test
