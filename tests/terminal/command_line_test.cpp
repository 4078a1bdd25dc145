// The command line of the real binary: what each form writes where, its status, and that a
// refused command line touches nothing (not even the settings, which would give 78 here).

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "program/command_line.hpp"
#include "tests/terminal/program_fixture.hpp"

namespace terminal_test {
namespace {

namespace fs = std::filesystem;

// Directory iteration gives no fixed order, so the names are sorted to compare with a list written
// in order. Directories would be named too, so anything a run adds at the top of the folder makes
// the comparison fail.
std::vector<std::string> names_in(const WorkFolder& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder.path())) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// `out` and `err` are the whole expected contents, not fragments. The terminal test has one stream
// for both, so it compares `out` only and leaves `err` empty.
struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string out;
    std::string err;
};

TEST(CommandLine, EachFormWritesItsStreamAndTouchesNoFile) {
    // A std::string, since + cannot join two plain literals in the cases below.
    const std::string see = "; see 'aldoran --help'\n";
    const std::vector<Case> cases = {
        // With no argument the program runs as always, and so meets the malformed settings.
        {{},
         78,
         "",
         "aldoran: aldoran.ini, line 2: velvet_static must be a dial-up number of 10 digits, such "
         "as 313.555.0162\n"},
        {{"--help"}, 0, program::help_text(), ""},
        {{"-h"}, 0, program::help_text(), ""},
        {{"--version"}, 0, "aldoran " ALDORAN_PROJECT_VERSION "\n", ""},
        {{"--bogus"}, 64, "", "aldoran: unknown option '--bogus'" + see},
        {{"ALD.APP"}, 64, "", "aldoran: unexpected argument 'ALD.APP'" + see},
        {{"--help", "extra"}, 64, "", "aldoran: unexpected argument 'extra'" + see},
        {{"-D"}, 64, "", "aldoran: option '-D' needs the path of a drop file" + see},
    };
    for (const Case& c : cases) {
        const std::string shown = ::testing::PrintToString(c.arguments);
        WorkFolder folder;
        folder.write("aldoran.ini", "[boards]\nvelvet_static = nine\n");
        folder.write("aldoran.add", "ADVERT\r\n");
        // The redirected streams get a folder of their own; in `folder` their files would turn up
        // in names_in() and fail the last check.
        WorkFolder streams;
        SessionOptions options = program_in(folder);
        options.argv.insert(options.argv.end(), c.arguments.begin(), c.arguments.end());
        options.stdin_from_pty = false;
        options.stdout_to_pty = false;
        options.stdout_file = streams.path() + "/out";
        options.stderr_to_pty = false;
        options.stderr_file = streams.path() + "/err";
        {
            // The block closes the session before its two output files are read back.
            TerminalSession session(options);
            EXPECT_EQ(session.wait_exit(), c.status) << shown;
            // Both output streams go to files, so a single byte here means that something wrote to
            // the terminal directly.
            EXPECT_EQ(session.output_bytes(), "") << shown;
        }
        EXPECT_EQ(streams.read("out"), c.out) << shown;
        EXPECT_EQ(streams.read("err"), c.err) << shown;
        EXPECT_EQ(names_in(folder), (std::vector<std::string>{"aldoran.add", "aldoran.ini"}))
            << shown;
    }
}

// A terminal in its usual modes sends each line feed as CR LF, so "a\nb\n" is expected as
// "a\r\nb\r\n".
std::string with_crlf(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// On a terminal, help and a refusal are their lines and nothing else: no screen, no modes.
TEST(CommandLine, OnATerminalNoScreenIsDrawn) {
    // Both streams are the terminal here: `out` is all it shows.
    const std::vector<Case> cases = {
        {{"--help"}, 0, program::help_text(), ""},
        {{"--door32="},
         64,
         "aldoran: option '--door32' needs the path of a drop file; see 'aldoran --help'\n",
         ""},
        {{"--list"}, 66, "aldoran: applications: No such file or directory\n", ""},
        {{"--show", "aldoran.add"},
         0,
         "File: aldoran.add\n\nGENERAL INFORMATION\nHandle: ADVERT\n(the file ends here)\n",
         ""},
    };
    for (const Case& c : cases) {
        const std::string shown = ::testing::PrintToString(c.arguments);
        WorkFolder folder;
        // The `--show` case reads this file: its one line comes back as the Handle, and the
        // missing second line gives "(the file ends here)".
        folder.write("aldoran.add", "ADVERT\r\n");
        SessionOptions options = program_in(folder);
        options.argv.insert(options.argv.end(), c.arguments.begin(), c.arguments.end());
        TerminalSession session(options);
        EXPECT_EQ(session.wait_exit(), c.status) << shown;
        // Equality over all bytes also rules out escape sequences, which a search for the text
        // would let through.
        EXPECT_EQ(session.output_bytes(), with_crlf(c.out)) << shown;
        EXPECT_FALSE(folder.read("ALD.APP").has_value()) << shown;
    }
}

}  // namespace
}  // namespace terminal_test
