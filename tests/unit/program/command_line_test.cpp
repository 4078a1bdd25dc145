/*
 * Runs the command-line parser over two tables, one of argument lists it must accept and one of
 * those it must refuse, and checks the help text against the options. An accepted row is compared
 * field by field with the parsed CommandLine; a refused row must throw a CommandLineError with
 * exactly the given message and a fixed closing hint. Parsing is a plain function of its
 * arguments, so the rows do not depend on one another and their order does not matter.
 */
#include "program/command_line.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace program {
namespace {

// One accepted argument list with the whole result expected of it. The trailing fields have
// defaults, so a row spells out only what it needs, but being positional it must fill in the
// fields before the one it sets.
struct Accepted {
    std::vector<std::string_view> arguments;
    Action action;
    // Empty when no drop file was named, which is different from a path that is an empty string:
    // the parser refuses the latter.
    std::optional<std::string> drop_file_path;
    bool json = false;
    // Set only when a folder follows --list; a bare --list leaves it empty, so the caller can tell
    // that none was given.
    std::optional<std::string> store_folder = std::nullopt;
    std::vector<std::string> files = {};
    bool unseen_only = false;
    bool complete_only = false;
};

TEST(CommandLine, AcceptedArguments) {
    // The first value of --show or --mail is taken as a file whatever it looks like, so {"--show",
    // "--json"} shows a file named "--json". Later arguments are read as options again until "--",
    // so in {"--show", "A.APP", "cur/B.APP:2,S", "--", "-C"} only the "--" makes "-C" a third
    // file.
    const std::vector<Accepted> cases = {
        {{}, Action::run, std::nullopt},
        {{"--help"}, Action::help, std::nullopt},
        {{"-h"}, Action::help, std::nullopt},
        {{"--version"}, Action::version, std::nullopt},
        {{"-V"}, Action::version, std::nullopt},
        {{"-D", "/bbs/node1/door32.sys"}, Action::run, "/bbs/node1/door32.sys"},
        {{"--door32", "door32.sys"}, Action::run, "door32.sys"},
        {{"--door32=door32.sys"}, Action::run, "door32.sys"},
        {{"-Ddoor32.sys"}, Action::run, "door32.sys"},
        // The value is taken whatever it looks like, as getopt does.
        {{"-D", "--help"}, Action::run, "--help"},
        {{"-D", "-"}, Action::run, "-"},
        {{"--"}, Action::run, std::nullopt},
        {{"-D", "x", "--"}, Action::run, "x"},
        {{"--list"}, Action::list, std::nullopt},
        {{"--list", "--json"}, Action::list, std::nullopt, true},
        {{"--json", "--list", "/srv/apps"}, Action::list, std::nullopt, true, "/srv/apps"},
        {{"--list", "--", "-odd"}, Action::list, std::nullopt, false, "-odd"},
        {{"--list", "--unseen", "--complete", "--json"},
         Action::list,
         std::nullopt,
         true,
         std::nullopt,
         {},
         true,
         true},
        {{"--complete", "--list", "s/new"},
         Action::list,
         std::nullopt,
         false,
         "s/new",
         {},
         false,
         true},
        {{"--show", "new/A.APP"}, Action::show, std::nullopt, false, std::nullopt, {"new/A.APP"}},
        {{"--show", "--json"}, Action::show, std::nullopt, false, std::nullopt, {"--json"}},
        {{"--show=-"}, Action::show, std::nullopt, false, std::nullopt, {"-"}},
        // Several files, in the order given; after the first, "--" lets one begin with "-".
        {{"--show", "A.APP", "cur/B.APP:2,S", "--", "-C"},
         Action::show,
         std::nullopt,
         false,
         std::nullopt,
         {"A.APP", "cur/B.APP:2,S", "-C"}},
        {{"--seen", "new/A.APP", "new/B.APP"},
         Action::seen,
         std::nullopt,
         false,
         std::nullopt,
         {"new/A.APP", "new/B.APP"}},
        {{"--mail", "new/A.APP"}, Action::mail, std::nullopt, false, std::nullopt, {"new/A.APP"}},
        {{"--mail=A.APP", "B.APP", "--", "-C.APP"},
         Action::mail,
         std::nullopt,
         false,
         std::nullopt,
         {"A.APP", "B.APP", "-C.APP"}},
        {{"--mail", "--json", "-"},
         Action::mail,
         std::nullopt,
         false,
         std::nullopt,
         {"--json", "-"}},
    };
    for (const Accepted& c : cases) {
        // The loop runs all rows in one test, so the arguments are printed with each failure to
        // tell which row it was.
        const std::string shown = ::testing::PrintToString(c.arguments);
        const CommandLine line = parse_command_line(c.arguments);
        EXPECT_EQ(line.action, c.action) << shown;
        EXPECT_EQ(line.drop_file_path, c.drop_file_path) << shown;
        EXPECT_EQ(line.json, c.json) << shown;
        EXPECT_EQ(line.store_folder, c.store_folder) << shown;
        // Compared as a list, so the order in which the files were given counts too.
        EXPECT_EQ(line.files, c.files) << shown;
        EXPECT_EQ(line.unseen_only, c.unseen_only) << shown;
        EXPECT_EQ(line.complete_only, c.complete_only) << shown;
    }
}

// One refused argument list and the part of the message that is its own; the hint that all
// messages end with is added in the comparison.
struct Refused {
    std::vector<std::string_view> arguments;
    std::string message;
};

TEST(CommandLine, RefusedArgumentsAreNamedOnOneLine) {
    // Some rows hold for pairs. An option is refused where it appears second, so {"--help",
    // "--version"} names --version, and {"--list", "--show", "A.APP"} names --show. A missing
    // value is reported under the spelling used, "-D" or "--door32", while "--door32=" counts as
    // missing and not as an empty path. --json after a first file is an option again, and so is
    // refused with --show, unlike in the accepted table.
    const std::vector<Refused> cases = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"-x"}, "unknown option '-x'"},
        {{"-hV"}, "unknown option '-hV'"},
        {{"--door32x"}, "unknown option '--door32x'"},
        {{"--help=yes"}, "option '--help' takes no value"},
        {{"--version=1"}, "option '--version' takes no value"},
        {{"extra"}, "unexpected argument 'extra'"},
        {{"-"}, "unexpected argument '-'"},
        {{"--", "extra"}, "unexpected argument 'extra'"},
        {{"--", "--help"}, "unexpected argument '--help'"},
        // Every argument is checked, also after an action.
        {{"--help", "extra"}, "unexpected argument 'extra'"},
        {{"--version", "--bogus"}, "unknown option '--bogus'"},
        {{"--help", "--version"}, "option '--version' with another action"},
        {{"-D"}, "option '-D' needs the path of a drop file"},
        {{"--door32"}, "option '--door32' needs the path of a drop file"},
        {{"--door32="}, "option '--door32' needs the path of a drop file"},
        {{"-D", ""}, "option '-D' needs the path of a drop file"},
        {{"-D", "a", "--door32", "b"}, "option '--door32' given twice"},
        {{"--show"}, "option '--show' needs the path of an application file"},
        {{"--show="}, "option '--show' needs the path of an application file"},
        {{"--list", "a", "b"}, "unexpected argument 'b'"},
        {{"apps", "--list"}, "unexpected argument 'apps'"},
        {{"--seen"}, "option '--seen' needs the path of an application file"},
        {{"--seen", "A.APP", "--show", "B.APP"}, "option '--show' with another action"},
        {{"--unseen"}, "option '--unseen' goes with --list only"},
        {{"--show", "A.APP", "--complete"}, "option '--complete' goes with --list only"},
        {{"--list", "--unseen=yes"}, "option '--unseen' takes no value"},
        {{"--list", "--show", "A.APP"}, "option '--show' with another action"},
        {{"--list=apps"}, "option '--list' takes no value"},
        {{"--json"}, "option '--json' goes with --list only"},
        {{"--show", "A.APP", "--json"}, "option '--json' goes with --list only"},
        {{"--list", "-D", "door32.sys"},
         "a drop file goes with the dialogue, not with --list, --show, --mail or --seen"},
        {{"--seen", "A.APP", "-D", "door32.sys"},
         "a drop file goes with the dialogue, not with --list, --show, --mail or --seen"},
        {{"--mail"}, "option '--mail' needs the path of an application file"},
        {{"--mail="}, "option '--mail' needs the path of an application file"},
        {{"--mail", "A.APP", ""}, "option '--mail' needs the path of an application file"},
        {{"--mail", "A.APP", "--json"}, "option '--json' goes with --list only"},
        {{"--show", "A.APP", "--mail", "B.APP"}, "option '--mail' with another action"},
        {{"-D", "door32.sys", "--mail", "A.APP"},
         "a drop file goes with the dialogue, not with --list, --show, --mail or --seen"},
        // Control bytes would break the line: they are shown escaped.
        {{"bad\nname\x1b"}, "unexpected argument 'bad\\x0Aname\\x1B'"},
    };
    for (const Refused& c : cases) {
        const std::string shown = ::testing::PrintToString(c.arguments);
        try {
            parse_command_line(c.arguments);
            // Reached only when nothing was thrown. It records a failure without leaving the test,
            // so the remaining rows still run.
            ADD_FAILURE() << "accepted " << shown;
        } catch (const CommandLineError& error) {
            // The whole text is compared, so a change in wording, quoting or the hint fails here.
            // For {"-x"} it is "unknown option '-x'; see 'aldoran --help'".
            EXPECT_EQ(error.what(), c.message + "; see 'aldoran --help'") << shown;
        }
    }
}

TEST(CommandLine, HelpListsEveryOption) {
    const std::string help = help_text();
    // Each entry is the option as the help prints it, with its short form and its value, so a new
    // or renamed option needs its entry changed here as well.
    for (const char* option :
         {"-D, --door32 PATH", "--list [FOLDER]", "--json", "--unseen", "--complete",
          "--show FILE...", "--mail FILE...", "--seen FILE...", "-h, --help", "-V, --version"}) {
        // Looks for the text anywhere in the help: neither the order of the options nor their
        // descriptions are fixed by this test.
        EXPECT_NE(help.find(option), std::string::npos) << option;
    }
    // The text brings its own final newline, so a caller can print it as it is.
    EXPECT_EQ(help.back(), '\n');
}

}  // namespace
}  // namespace program
