#pragma once

#include <functional>
#include <string_view>

#include "console/console_flags.hpp"
#include "console/run_time_error.hpp"
#include "console/screen_state.hpp"
#include "host/error_report.hpp"
#include "host/operator_lines.hpp"
#include "host/shell_runner.hpp"
#include "terminal/key_source.hpp"

// How a run ends: the end statement, a break, a run-time error, a signal or a failure of the
// program itself, with the files closed, the report and the closing prompt, and the process's
// exit. The terminal and the files are reached through the interfaces below.

namespace host {

// The channels still open when the program ends.
class OpenFiles {
  public:
    virtual ~OpenFiles() = default;
    // Flushes and closes every channel. A failure raises its run-time error, with the failing
    // channel already dropped.
    virtual void close_all_files() = 0;
};

// What the end writes and waits for beside the screen model.
class EndConsole {
  public:
    virtual ~EndConsole() = default;
    // Plain text to standard output at the screen's output position.
    virtual void write_past_screen(std::string_view text) = 0;
    // The closing prompt's short wait, before it shows, for keys still being typed to come.
    virtual void pause() = 0;
};

// How the process is to end: with the status, or by the terminating signal when there is one.
struct ProcessExit {
    int status = 0;
    int signal_number = 0;

    friend bool operator==(const ProcessExit&, const ProcessExit&) = default;
};

// What ended the run, for a record of it: the first way out taken, unless closing the files
// then failed, which is that error.
struct EndCause {
    enum class Kind : std::uint8_t { end_statement, error, break_key, signal, failure };
    Kind kind = Kind::end_statement;
    int number = 0;  // the error's number, or the signal's

    friend bool operator==(const EndCause&, const EndCause&) = default;
};

struct EndParts {
    console::ScreenState& screen;
    console::ConsoleFlags flags;
    OpenFiles& files;
    EndConsole& console;
    terminal::KeySource* keys;          // null when standard input is not the console
    ConsoleHandover& host;              // what the program took of the console at start
    const StatementAddress& statement;  // the statement running, for the reports
    // Lines for the operator when they would not show on the screen's terminal, null otherwise:
    // a failure that the operating system reported gets one line there, in the system's words.
    OperatorLines* operator_lines = nullptr;
};

// Every way out of the program: the end statement, a fatal run-time error (reported first),
// the break, and a terminating signal. Each runs the one end sequence: close all files, the
// closing prompt after an error or a break on an unredirected console, the console restored,
// the host's state given back.
class ProgramEnd {
  public:
    // The status of a run that failed in the program itself.
    static constexpr int failure_status = 255;

    explicit ProgramEnd(EndParts parts) : parts_(parts) {}

    // Runs the program and ends it whichever way it stops: no memory left is run-time error 7,
    // any other exception a failure of the program (its status, no report, no closing prompt),
    // and both still close the files and give the console back.
    ProcessExit run(const std::function<void()>& program);

    ProcessExit after_end_statement();
    ProcessExit after_error(int number);
    ProcessExit after_break();
    // No closing prompt: nobody may be there to answer it.
    ProcessExit after_signal(int signal_number);
    ProcessExit after_failure();

    const EndCause& cause() const { return cause_; }

  private:
    // The error code of the end when a break ended the program, beside 0 and 1..255.
    static constexpr int break_code = 256;

    ProcessExit end_sequence(int code);
    void close_files();
    void closing_prompt();
    void report(int number);
    void tell_system_failure(const console::RunTimeError& error);
    void line_end();

    EndParts parts_;
    EndCause cause_;
    int code_ = 0;
    int signal_number_ = 0;
};

}  // namespace host
