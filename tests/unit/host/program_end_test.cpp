/*
 * Checks what happens from the moment a program stops until the console is handed back. Ending
 * builds a ProgramEnd around fakes that write to one shared Transcript, runs a small program that
 * returns or throws, and keeps the cause. The tests compare the logged steps, the exit status and
 * signal, the cause, and the lines told to the operator. FakeFiles can make the closing of files
 * fail, which sends the end through its report and another close. The last tests check the wording
 * of the reports by themselves.
 */
#include "host/program_end.hpp"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/run_time_error.hpp"
#include "platform/interrupted.hpp"
#include "tests/support/byte_sinks.hpp"
#include "tests/support/fake_display.hpp"

namespace host {
namespace {

using console::ConsoleFlags;
using terminal::CursorShape;

// One log for every fake, so the order of the end's steps can be read off it. Adjacent texts
// written past the screen are joined into one "out" entry.
struct Transcript {
    std::vector<std::string> events;

    void add(std::string event) { events.push_back(std::move(event)); }
    // Joining makes the expected lists independent of how many writes a text is split into.
    // Another event in between starts a new entry, so the order against the other steps still
    // shows.
    void out(std::string_view text) {
        if (!events.empty() && events.back().starts_with("out ")) {
            events.back() += text;
        } else {
            events.push_back("out " + std::string{text});
        }
    }
};

// There is no default, so a compiler can warn when a shape is added; the "?" is for a value
// outside the enumeration.
std::string shape_name(CursorShape shape) {
    switch (shape) {
        case CursorShape::hidden:
            return "hidden";
        case CursorShape::underline:
            return "underline";
        case CursorShape::half_block:
            return "half block";
    }
    return "?";
}

// Closes with the scripted failures, one per pass, then succeeds.
struct FakeFiles final : OpenFiles {
    Transcript& log;
    // Error numbers used up from the front, one for each call.
    std::vector<int> failures;
    // Takes precedence over `failures` and throws error 25 on each call, without a detail.
    bool keep_failing = false;
    std::optional<console::SystemDetail> detail;  // what the system said, for every failure
    explicit FakeFiles(Transcript& t) : log(t) {}
    // Logged before it can throw, so a failing pass shows in the transcript too.
    void close_all_files() override {
        log.add("close");
        if (keep_failing) throw console::RunTimeError{25};
        if (failures.empty()) return;
        // Copied out before the erase, since the throw ends the function and the entry must be
        // gone by the next pass.
        const int number = failures.front();
        failures.erase(failures.begin());
        throw console::RunTimeError{number, detail};
    }
};

struct FakeEndConsole final : EndConsole {
    Transcript& log;
    explicit FakeEndConsole(Transcript& t) : log(t) {}
    // The text goes only to the log, so nothing is written to the test's own output.
    void write_past_screen(std::string_view text) override { log.out(text); }
    void pause() override { log.add("pause"); }
};

struct FakeKeys final : terminal::KeySource {
    Transcript& log;
    int signal_at_read = 0;  // a terminating signal that ends the wait for the key
    explicit FakeKeys(Transcript& t) : log(t) {}
    bool key_waiting() override { return false; }
    // The wait is logged first, so it shows even when the signal ends it. Otherwise an empty key
    // comes back at once and the test does not wait for anyone.
    terminal::Key read_key() override {
        log.add("read key");
        if (signal_at_read != 0) throw platform::Interrupted{signal_at_read};
        return {};
    }
    void discard_type_ahead() override { log.add("discard"); }
};

// give_back is the one call that leaves a trace here; the other two answer with fixed values.
struct FakeHost final : ConsoleHandover {
    Transcript& log;
    explicit FakeHost(Transcript& t) : log(t) {}
    bool command_inside_screen() const override { return false; }
    void give_back() override { log.add("give back"); }
    std::optional<console::Position> take_back() override { return std::nullopt; }
};

// The first value is for the input and the second for the output; true means it is the console.
constexpr ConsoleFlags kConsole{true, true};
constexpr ConsoleFlags kInputRedirected{false, true};
constexpr ConsoleFlags kOutputRedirected{true, false};

// A program that ends at a reply on row 5, column 10, at the statement 0001:002A.
class Ending {
  public:
    // Members are initialised in the order they are declared, so display_ and sink_ must stay
    // above screen_, and `log` above the fakes that refer to it.
    explicit Ending(ConsoleFlags flags) : flags_(flags), screen_(setup(flags), &display_, sink_) {
        // Captures `this`, and the fakes hold references to `log`, so an Ending must not be copied
        // or moved. It is set after the screen is built, so the log starts with what comes later.
        display_.on_present = [this](const terminal::Frame& frame) {
            log.add("present " + std::to_string(frame.cursor_row) + "," +
                    std::to_string(frame.cursor_col) + " " + shape_name(frame.cursor));
        };
        // The cursor starts hidden, so "underline" in a present shows that the end turned it on
        // again.
        screen_.set_cursor(CursorShape::hidden);
    }

    // Set `files`, `keys` and `operator_lines` before calling this. The ProgramEnd lives only for
    // this call, so its cause is copied out.
    ProcessExit run(const std::function<void()>& program) {
        ProgramEnd ending(
            {screen_, flags_, files, console_, &keys, host_, statement_, operator_lines});
        const ProcessExit exit = ending.run(program);
        cause = ending.cause();
        return exit;
    }

    Transcript log;
    FakeFiles files{log};
    FakeKeys keys{log};
    // Null stands for standard error being on the screen; then no line is told apart from it.
    OperatorLines* operator_lines = nullptr;
    EndCause cause;  // of the last run

  private:
    // Static and given the flags, because it runs while the members are still being initialised.
    // Redirected output selects the stream mode.
    static console::ScreenSetup setup(ConsoleFlags flags) {
        console::ScreenSetup s;
        s.start = {5, 10};
        s.mode =
            flags.output_is_console ? console::OutputMode::screen : console::OutputMode::stream;
        return s;
    }

    ConsoleFlags flags_;
    test_support::FakeDisplay display_;
    test_support::NullSink sink_;
    console::ScreenState screen_;
    FakeEndConsole console_{log};
    FakeHost host_{log};
    StatementAddress statement_{0x0001, 0x002A};
};

const std::string kDiskFull = "Disk full in module ALDO     at address 0001:002A";
const std::string kFault = "Device fault in module ALDO     at address 0001:002A";
const std::string kPrompt = "Hit any key to return to system";

struct EndCase {
    const char* name;
    std::function<void()> program;
    ConsoleFlags flags;
    // A failed close is reported and tried again, so n failures mean n + 1 "close" events: {25,
    // 61} gives three.
    std::vector<int> close_failures;
    // The row in a present follows from the line ends before it, starting at row 5. An error on
    // the console has one on each side of the report, one before the prompt and one after the key,
    // which makes 9,1. Three reports without a prompt make 5 + 6 = 11.
    std::vector<std::string> events;
    // Status, then signal. Both can be set: SIGTERM followed by a full disk gives {61, SIGTERM}.
    ProcessExit exit;
};

void PrintTo(const EndCase& c, std::ostream* os) {
    *os << c.name;
}

class EndSequence : public ::testing::TestWithParam<EndCase> {};

TEST_P(EndSequence, RunsItsStepsInOrder) {
    const EndCase& c = GetParam();
    Ending ending(c.flags);
    ending.files.failures = c.close_failures;
    const ProcessExit exit = ending.run(c.program);
    // The whole list is compared, so an extra or repeated step fails as well as a missing one.
    EXPECT_EQ(ending.log.events, c.events);
    EXPECT_EQ(exit.status, c.exit.status);
    EXPECT_EQ(exit.signal_number, c.exit.signal_number);
}

// The prompt and the wait for a key come only when input and output are both the console and the
// run ended with an error or a break. A signal gets no prompt, even if the close then fails, and
// neither does a normal end or an unforeseen exception. The status is that of the last error: 61,
// then 25 and 61 from the closes, gives 61, and a break followed by 25 gives 25. In each case
// giving back the console is the last step.
INSTANTIATE_TEST_SUITE_P(
    WaysOut, EndSequence,
    ::testing::Values(
        EndCase{"end_statement",
                [] { console::end_program(); },
                kConsole,
                {},
                {"close", "present 5,10 underline", "give back"},
                {0, 0}},
        EndCase{"error_on_the_console",
                [] { throw console::RunTimeError{61}; },
                kConsole,
                {},
                {"out \r\n" + kDiskFull + "\r\n", "close", "out \r\n", "pause", "discard",
                 "out " + kPrompt, "read key", "out \r\n", "present 9,1 underline", "give back"},
                {61, 0}},
        EndCase{"error_with_input_redirected",
                [] { throw console::RunTimeError{62}; },
                kInputRedirected,
                {},
                {"out \r\nInput past end of file in module ALDO     at address 0001:002A\r\n",
                 "close", "present 7,1 underline", "give back"},
                {62, 0}},
        EndCase{"error_with_output_redirected",
                [] { throw console::RunTimeError{61}; },
                kOutputRedirected,
                {},
                {"out \r\n" + kDiskFull + "\r\n", "close", "present 7,1 underline", "give back"},
                {61, 0}},
        EndCase{"break_on_the_console",
                [] { console::end_by_break(); },
                kConsole,
                {},
                {"discard", "out *Break*", "close", "out \r\n", "pause", "discard",
                 "out " + kPrompt, "read key", "out \r\n", "present 7,1 underline", "give back"},
                {0, 0}},
        EndCase{"break_with_output_redirected",
                [] { console::end_by_break(); },
                kOutputRedirected,
                {},
                {"discard", "out *Break*", "close", "present 5,10 underline", "give back"},
                {0, 0}},
        EndCase{"signal",
                [] { throw platform::Interrupted{SIGHUP}; },
                kConsole,
                {},
                {"close", "present 5,10 underline", "give back"},
                {0, SIGHUP}},
        EndCase{"end_statement_meeting_a_full_disk",
                [] { console::end_program(); },
                kConsole,
                {61},
                {"close", "out \r\n" + kDiskFull + "\r\n", "close", "out \r\n", "pause", "discard",
                 "out " + kPrompt, "read key", "out \r\n", "present 9,1 underline", "give back"},
                {61, 0}},
        EndCase{"error_then_two_failing_closes",
                [] { throw console::RunTimeError{61}; },
                kInputRedirected,
                {25, 61},
                {"out \r\n" + kDiskFull + "\r\n", "close", "out \r\n" + kFault + "\r\n", "close",
                 "out \r\n" + kDiskFull + "\r\n", "close", "present 11,1 underline", "give back"},
                {61, 0}},
        EndCase{"break_then_a_failing_close",
                [] { console::end_by_break(); },
                kOutputRedirected,
                {25},
                {"discard", "out *Break*", "close", "out \r\n" + kFault + "\r\n", "close",
                 "present 7,1 underline", "give back"},
                {25, 0}},
        EndCase{"signal_then_a_failing_close",
                [] { throw platform::Interrupted{SIGTERM}; },
                kConsole,
                {61},
                {"close", "out \r\n" + kDiskFull + "\r\n", "close", "present 7,1 underline",
                 "give back"},
                {61, SIGTERM}},
        EndCase{"out_of_memory",
                [] { throw std::bad_alloc{}; },
                kInputRedirected,
                {},
                {"out \r\nOut of memory in module ALDO     at address 0001:002A\r\n", "close",
                 "present 7,1 underline", "give back"},
                {7, 0}},
        EndCase{"failure_of_the_program",
                [] { throw std::runtime_error("unforeseen"); },
                kConsole,
                {},
                {"close", "present 5,10 underline", "give back"},
                {255, 0}},
        EndCase{"program_that_returns",
                [] {},
                kConsole,
                {},
                {"close", "present 5,10 underline", "give back"},
                {0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EndSequenceEnds, WhenEveryCloseFails) {
    Ending ending(kInputRedirected);
    // With no close ever succeeding, the end has to stop trying by itself. The test asks for more
    // than one attempt but leaves the number open, and the console must still be given back.
    ending.files.keep_failing = true;
    const ProcessExit exit = ending.run([] { console::end_program(); });
    EXPECT_EQ(exit.status, 25);
    EXPECT_EQ(ending.log.events.back(), "give back");
    EXPECT_GT(std::count(ending.log.events.begin(), ending.log.events.end(), "close"), 1);
}

TEST(EndSequenceEnds, WhenASignalEndsTheWaitForTheKey) {
    Ending ending(kConsole);
    ending.keys.signal_at_read = SIGHUP;
    const ProcessExit exit = ending.run([] { throw console::RunTimeError{61}; });
    // The same steps as for an error on the console whose key arrives: the signal cuts the wait
    // short but skips nothing after it. It shows in the exit's signal number.
    EXPECT_EQ(ending.log.events,
              (std::vector<std::string>{"out \r\n" + kDiskFull + "\r\n", "close", "out \r\n",
                                        "pause", "discard", "out " + kPrompt, "read key",
                                        "out \r\n", "present 9,1 underline", "give back"}));
    EXPECT_EQ(exit.signal_number, SIGHUP);
}

// What the end tells the operator, a line after another.
struct ToldLines final : OperatorLines {
    void tell(std::string_view line) override {
        lines.append(line);
        lines += '\n';
    }
    std::string lines;
};

TEST(EndSequenceTellsTheSystemsWords, ToTheOperatorApartFromTheScreen) {
    struct Case {
        const char* what;
        // The detail is a file name, an errno value and words of the program's own. When there are
        // such words they are shown in place of the system's text for the number.
        std::optional<console::SystemDetail> at_run;    // the program's failure
        std::optional<console::SystemDetail> at_close;  // the close's failure
        bool stream;                                    // standard error apart from the screen
        std::string line;
    };
    // Control bytes in a name come out as '?', so the name cannot act on the operator's terminal.
    // The system's texts are those of the C library for EROFS, EIO and ENOENT.
    const std::vector<Case> cases{
        {"failure of the run", console::SystemDetail{"ALD.APP", EROFS, {}}, std::nullopt, true,
         "ALD.APP: Read-only file system\n"},
        {"failure of the close", std::nullopt, console::SystemDetail{"sub/ALD.APP", EIO, {}}, true,
         "sub/ALD.APP: Input/output error\n"},
        {"control bytes in the name", console::SystemDetail{"a\x1B[2Jb\x7F", ENOENT, {}},
         std::nullopt, true, "a?[2Jb?: No such file or directory\n"},
        {"standard error on the screen", console::SystemDetail{"ALD.APP", EROFS, {}}, std::nullopt,
         false, ""},
        {"no word from the system", std::nullopt, std::nullopt, true, ""},
        {"the program's own words",
         console::SystemDetail{"ALD.APP", 0, "refused, as it has 2 names"}, std::nullopt, true,
         "ALD.APP: refused, as it has 2 names\n"},
    };
    for (const Case& c : cases) {
        // Declared before `ending`, which keeps a pointer to it, so it is destroyed after it.
        ToldLines errors;
        Ending ending(kInputRedirected);
        if (c.stream) ending.operator_lines = &errors;
        // The close fails with 61 in every case, including those where the run has failed already.
        // Only one of the two failures carries a detail, so at most one line is expected.
        ending.files.failures = {61};
        ending.files.detail = c.at_close;
        const auto program = [&] {
            // With no detail for the run the program ends normally, and the first error is then
            // the one from the close.
            if (c.at_run) throw console::RunTimeError{70, c.at_run};
            console::end_program();
        };
        const ProcessExit exit = ending.run(program);
        EXPECT_EQ(errors.lines, c.line) << c.what;

        // The screen's report is the same as without the system's words.
        Ending plain(kInputRedirected);
        plain.files.failures = {61};
        const ProcessExit plain_exit = plain.run([&] {
            if (c.at_run) throw console::RunTimeError{70};
            console::end_program();
        });
        EXPECT_EQ(ending.log.events, plain.log.events) << c.what;
        EXPECT_EQ(exit, plain_exit) << c.what;
    }
}

// The address is two groups of four upper-case hex digits with leading zeros, so 0x00A0 is 00A0.
// Numbers without a message of their own, 1 and 100 here, share "Unprintable error".
TEST(ErrorReportLine, NamesTheMessageModuleAndAddress) {
    struct Case {
        int number;
        StatementAddress address;
        std::string line;
    };
    const std::vector<Case> cases{
        {61, {0x0001, 0x0045}, "Disk full in module ALDO     at address 0001:0045"},
        {75, {0x0003, 0xBEEF}, "Path/File access error in module ALDO     at address 0003:BEEF"},
        {100, {0x0002, 0x0000}, "Unprintable error in module ALDO     at address 0002:0000"},
        {1, {0xFFFF, 0x00A0}, "Unprintable error in module ALDO     at address FFFF:00A0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(error_report_line(c.number, c.address), c.line) << c.number;
}

TEST(LowLevelFailureReports, HaveTheirFormsReadyForTheCrashHandlers) {
    // A handler for a crash cannot safely build strings, so the texts are complete beforehand,
    // line ends included. The start-up report has no line end after it.
    const platform::CrashReports reports = crash_reports();
    EXPECT_EQ(reports.stack_overflow, "\r\nrun-time error R6000\r\n- stack overflow\r\n");
    EXPECT_EQ(reports.integer_divide, "\r\nrun-time error R6003\r\n- integer divide by 0\r\n");
    EXPECT_EQ(start_up_failure_report("Out of memory"), "\r\nOut of memory");
}

// What ended the run, for the record kept beside the application: the way out taken, unless the
// close then failed, which makes it that error.
TEST(ProgramEndCause, IsTheWayOutTakenOrTheCloseThatFailed) {
    using Kind = EndCause::Kind;
    // `cause` pairs a kind with a number: the error number, the signal number, 255 for a failure,
    // and 0 for a normal end or a break. An unforeseen failure is the exception to the rule above
    // and stays the cause even if the close then fails. A hang-up gives way to the close's error
    // 61.
    const struct {
        const char* what;
        std::function<void()> program;
        std::vector<int> close_failures;
        EndCause cause;
    } cases[] = {
        {"end statement", [] { console::end_program(); }, {}, {Kind::end_statement, 0}},
        {"the program returns", [] {}, {}, {Kind::end_statement, 0}},
        {"run-time error", [] { throw console::RunTimeError{62}; }, {}, {Kind::error, 62}},
        {"break", [] { console::end_by_break(); }, {}, {Kind::break_key, 0}},
        {"signal", [] { throw platform::Interrupted{SIGTERM}; }, {}, {Kind::signal, SIGTERM}},
        {"no memory", [] { throw std::bad_alloc{}; }, {}, {Kind::error, 7}},
        {"failure", [] { throw std::logic_error{"?"}; }, {}, {Kind::failure, 255}},
        {"hang-up, then a full disk",
         [] { throw platform::Interrupted{SIGHUP}; },
         {61},
         {Kind::error, 61}},
        {"end statement, then a full disk",
         [] { console::end_program(); },
         {61},
         {Kind::error, 61}},
        {"failure, then a full disk",
         [] { throw std::logic_error{"?"}; },
         {61},
         {Kind::failure, 255}},
    };
    for (const auto& c : cases) {
        // With input redirected no case waits for a key. A new Ending for each case keeps the
        // scripted failures and the cause apart.
        Ending ending(kInputRedirected);
        ending.files.failures = c.close_failures;
        ending.run(c.program);
        EXPECT_EQ(ending.cause, c.cause) << c.what;
    }
}

}  // namespace
}  // namespace host
