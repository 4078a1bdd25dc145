// The runner's part: the interpreter and its arguments, the console given and taken around the
// command, and the errors raised only after that.

#include "host/shell_runner.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/run_time_error.hpp"
#include "tests/support/byte_sinks.hpp"
#include "tests/support/fake_display.hpp"

namespace host {
namespace {

using platform::StartFailure;

using test_support::NullSink;
using NullDisplay = test_support::FakeDisplay;

// What happened, in order, across the fakes.
using Events = std::vector<std::string>;

// Starts nothing: it notes which of the two ways was taken, keeps the program and arguments for
// the test to compare, and returns the result set beforehand. The event list is shared with
// FakeHandover, so one list shows the order across both.
struct FakeProcesses : platform::ProcessRunner {
    explicit FakeProcesses(Events& events) : events(events) {}

    std::vector<std::string_view> environment() const override {
        return {entries.begin(), entries.end()};
    }
    StartFailure run_and_wait(const std::string& program,
                              const std::vector<std::string>& arguments) override {
        events.push_back("run on the inherited streams");
        this->program = program;
        this->arguments = arguments;
        return result;
    }
    StartFailure run_on_pseudo_terminal(const std::string& program,
                                        const std::vector<std::string>& arguments,
                                        platform::TerminalSize size,
                                        platform::PseudoTerminalOutput& output) override {
        events.push_back("run inside the screen");
        this->program = program;
        this->arguments = arguments;
        this->size = size;
        // A command that could not start prints nothing, so a failed run leaves the screen as it
        // was.
        if (result == StartFailure::none) output.output(printed);
        return result;
    }

    Events& events;
    std::vector<std::string> entries;
    StartFailure result = StartFailure::none;
    std::string printed;
    std::string program;
    std::vector<std::string> arguments;
    platform::TerminalSize size{0, 0};
};

// Stands for the console's owner. The flag inside decides whether the command runs within the
// screen or on the inherited streams, and left_at is the cursor position reported on taking the
// console back, empty if there is none.
struct FakeHandover : ConsoleHandover {
    explicit FakeHandover(Events& events) : events(events) {}

    bool command_inside_screen() const override { return inside; }
    void give_back() override { events.push_back("give back"); }
    std::optional<console::Position> take_back() override {
        events.push_back("take back");
        return left_at;
    }

    Events& events;
    bool inside = false;
    std::optional<console::Position> left_at;
};

// Member order matters: events comes before the fakes that refer to it, and out and display before
// the screen built on them. Printing the title leaves the output position at row 2, column 1,
// which the tests below take as their starting point.
struct Rig {
    Rig() : processes(events), handover(events), screen(console::ScreenSetup{}, &display, out) {
        screen.clear_screen();
        screen.print_text_line("Title");
    }

    // Runs the command; the error number it raised, 0 if none.
    int run(std::string_view command) {
        ShellRunner runner(screen, handover, processes);
        try {
            runner.run_shell_command(command);
        } catch (const console::RunTimeError& error) {
            // Noted in the same list as the fakes' events, so a test can tell that the error came
            // after the console was taken back.
            events.push_back("error " + std::to_string(error.number));
            return error.number;
        }
        return 0;
    }

    Events events;
    FakeProcesses processes;
    FakeHandover handover;
    NullSink out;
    NullDisplay display;
    console::ScreenState screen;
};

struct ChoiceCase {
    const char* name;
    std::vector<std::string> environment;
    StartFailure result;
    const char* interpreter;
    int error;
};

// The entry's name must match in case and in full up to the first '=': COMSPECS does not count as
// COMSPEC. A failed start raises 5 and a lack of memory 7.
const ChoiceCase kChoiceCases[] = {
    {"no entry: the host's shell", {"PATH=/bin", "HOME=/root"}, StartFailure::none, "/bin/sh", 0},
    {"a lower-case name is not the entry",
     {"comspec=/bin/lower", "ComSpec=/bin/mixed", "COMSPECS=/bin/longer"},
     StartFailure::none,
     "/bin/sh",
     0},
    {"the first of two entries wins",
     {"PATH=/bin", "COMSPEC=/bin/first", "COMSPEC=/bin/second"},
     StartFailure::none,
     "/bin/first",
     0},
    {"the value is taken to the end, '=' and blanks and all",
     {"COMSPEC=/opt/my shell=1"},
     StartFailure::none,
     "/opt/my shell=1",
     0},
    {"an interpreter that cannot be started",
     {"COMSPEC=/no/such/shell"},
     StartFailure::cannot_start,
     "/no/such/shell",
     5},
    {"no memory for the interpreter", {}, StartFailure::no_memory, "/bin/sh", 7},
};

TEST(ShellRunner, ChoosesTheInterpreterAndRaisesOnlyAfterTakingTheConsoleBack) {
    for (const ChoiceCase& c : kChoiceCases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.processes.entries = c.environment;
        rig.processes.result = c.result;
        rig.handover.left_at = console::Position{7, 3};
        EXPECT_EQ(rig.run("type aldoran.add"), c.error);
        EXPECT_EQ(rig.processes.program, c.interpreter);
        // The interpreter stands first in its own argument list, as argv[0] does by convention,
        // and the command follows -c as one argument.
        EXPECT_EQ(rig.processes.arguments,
                  (std::vector<std::string>{c.interpreter, "-c", "type aldoran.add"}));
        Events expected{"give back", "run on the inherited streams", "take back"};
        if (c.error != 0) expected.push_back("error " + std::to_string(c.error));
        EXPECT_EQ(rig.events, expected);
        // Holds for the failing cases too: the position is taken over before the error is raised.
        EXPECT_EQ(rig.screen.position(), (console::Position{7, 3}));
        EXPECT_EQ(rig.screen.cursor(), console::CursorShape::hidden);
    }
}

// The output starts at row 2, column 1. "Join us!" fills row 2, the line end leads to row 3, and
// two blanks move the cursor to column 3, hence position 3, 3. With a failed start nothing is
// printed and the position stays at 2, 1.
TEST(ShellRunner, InsideTheScreenTheCommandsCursorBecomesTheOutputPosition) {
    for (const StartFailure result : {StartFailure::none, StartFailure::cannot_start}) {
        Rig rig;
        rig.handover.inside = true;
        rig.processes.result = result;
        rig.processes.printed = "Join us!\r\n  ";
        const int error = rig.run("type aldoran.add");
        EXPECT_EQ(rig.events.front(), "run inside the screen") << "nothing is given back";
        EXPECT_EQ(rig.processes.size.rows, 25);
        EXPECT_EQ(rig.processes.size.cols, 80);
        EXPECT_EQ(rig.screen.cursor(), console::CursorShape::hidden);
        if (result == StartFailure::none) {
            EXPECT_EQ(error, 0);
            EXPECT_EQ(rig.screen.cell(2, 1).glyph, 'J');
            EXPECT_EQ(rig.screen.position(), (console::Position{3, 3}));
        } else {
            EXPECT_EQ(error, 5);
            EXPECT_EQ(rig.screen.position(), (console::Position{2, 1})) << "where it was";
        }
    }
}

// 124 bytes pass and 125 raise 5 before the console is touched. The left_at of 9, 9 is there to
// show up in the position if the console were taken back after all.
TEST(ShellRunner, TakesCommandsOfUpTo124Bytes) {
    const std::string longest(124, 'x');
    Rig fits;
    EXPECT_EQ(fits.run(longest), 0);
    EXPECT_EQ(fits.processes.arguments, (std::vector<std::string>{"/bin/sh", "-c", longest}));

    Rig too_long;
    too_long.handover.left_at = console::Position{9, 9};
    EXPECT_EQ(too_long.run(longest + "x"), 5);
    EXPECT_EQ(too_long.events, (Events{"error 5"})) << "nothing given back or run";
    EXPECT_EQ(too_long.screen.position(), (console::Position{2, 1}));
}

// With no command there is no -c either, since the shell would take an empty command and end at
// once.
TEST(ShellRunner, AnEmptyCommandStartsTheInterpreterOnItsOwn) {
    Rig rig;
    rig.processes.entries = {"COMSPEC=/bin/bash"};
    EXPECT_EQ(rig.run(""), 0);
    EXPECT_EQ(rig.processes.arguments, (std::vector<std::string>{"/bin/bash"}));
}

// Double blanks, quotes, a tab, a variable and a byte above 127 have to arrive as they are:
// splitting and expanding belong to the interpreter, not to the runner.
TEST(ShellRunner, PassesTheCommandsBytesUnchanged) {
    Rig rig;
    const std::string command = "echo \"a  b\" 'c'\t$HOME \xE9";
    EXPECT_EQ(rig.run(command), 0);
    EXPECT_EQ(rig.processes.arguments.back(), command);
}

}  // namespace
}  // namespace host
