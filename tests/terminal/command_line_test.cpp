// The command line of the real binary: what each form writes where, its status, and that a
// refused command line touches nothing (not even the settings, which would give 78 here).

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "questionnaire/command_line.hpp"
#include "tests/terminal/program_fixture.hpp"

namespace terminal_test {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> names_in(const WorkFolder& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder.path())) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string out;
    std::string err;
};

TEST(CommandLine, EachFormWritesItsStreamAndTouchesNoFile) {
    const std::string see = "; see 'aldoran --help'\n";
    const std::vector<Case> cases = {
        {{"--help"}, 0, questionnaire::help_text(), ""},
        {{"-h"}, 0, questionnaire::help_text(), ""},
        {{"--version"}, 0, "aldoran " ALDORAN_PROJECT_VERSION "\n", ""},
        {{"--bogus"}, 64, "", "aldoran: unknown option '--bogus'" + see},
        {{"ALD.APP"}, 64, "", "aldoran: unexpected argument 'ALD.APP'" + see},
        {{"--help", "extra"}, 64, "", "aldoran: unexpected argument 'extra'" + see},
        {{"-D"}, 64, "", "aldoran: option '-D' needs the path of a DOOR32.SYS file" + see},
    };
    for (const Case& c : cases) {
        const std::string shown = ::testing::PrintToString(c.arguments);
        WorkFolder folder;
        folder.write("aldoran.ini", "[boards]\nvelvet_static = nine\n");
        folder.write("aldoran.add", "ADVERT\r\n");
        WorkFolder streams;
        SessionOptions options = program_in(folder);
        options.argv.insert(options.argv.end(), c.arguments.begin(), c.arguments.end());
        options.stdin_from_pty = false;
        options.stdout_to_pty = false;
        options.stdout_file = streams.path() + "/out";
        options.stderr_to_pty = false;
        options.stderr_file = streams.path() + "/err";
        {
            TerminalSession session(options);
            EXPECT_EQ(session.wait_exit(), c.status) << shown;
            EXPECT_EQ(session.output_bytes(), "") << shown;
        }
        EXPECT_EQ(streams.read("out"), c.out) << shown;
        EXPECT_EQ(streams.read("err"), c.err) << shown;
        EXPECT_EQ(names_in(folder), (std::vector<std::string>{"aldoran.add", "aldoran.ini"}))
            << shown;
    }
}

// On a terminal a refused command line is the one line and nothing else: no screen, no modes.
TEST(CommandLine, OnATerminalARefusalDrawsNoScreen) {
    WorkFolder folder;
    folder.write("aldoran.add", "ADVERT\r\n");
    SessionOptions options = program_in(folder);
    options.argv.push_back("--door32=");
    TerminalSession session(options);
    EXPECT_EQ(session.wait_exit(), 64);
    EXPECT_EQ(session.output_bytes(),
              "aldoran: option '--door32' needs the path of a DOOR32.SYS file; see 'aldoran "
              "--help'\r\n");
    EXPECT_FALSE(folder.read("ALD.APP").has_value());
}

}  // namespace
}  // namespace terminal_test
