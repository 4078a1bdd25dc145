#include "host/program_end.hpp"

#include <new>

#include "console/line_end.hpp"
#include "console/run_time_error.hpp"
#include "host/file_channel.hpp"
#include "platform/interrupted.hpp"
#include "platform/standard_error.hpp"

namespace host {

using console::ErrorNumber;
using console::kLineEnd;
using console::report_fatal_error;

namespace {

constexpr std::string_view kBreakText = "*Break*";
constexpr std::string_view kClosingPrompt = "Hit any key to return to system";
// Each failing close drops its channel, so a table needs no more passes than it has channels;
// a device that keeps failing cannot keep the program from ending.
constexpr int kMostClosePasses = ChannelTable::highest_number + 1;

}  // namespace

ProcessExit ProgramEnd::run(const std::function<void()>& program) {
    try {
        program();
    } catch (const console::EndStatement&) {
        return after_end_statement();
    } catch (const console::RunTimeError& error) {
        // The detail has to be told here, since after_error is handed the number alone.
        tell_system_failure(error);
        return after_error(error.number);
    } catch (const console::BreakKey&) {
        return after_break();
    } catch (const platform::Interrupted& interrupted) {
        return after_signal(interrupted.signal_number);
    } catch (const std::bad_alloc&) {
        return after_error(console::number_of(ErrorNumber::out_of_memory));
    } catch (...) {
        return after_failure();
    }
    // A program that simply returns ends as if by its end statement.
    return after_end_statement();
}

ProcessExit ProgramEnd::after_failure() {
    // Set before the files are closed, because close_files leaves a cause of this kind alone. The
    // fixed status is returned below, so a close error's number does not reach the caller.
    cause_ = {EndCause::Kind::failure, failure_status};
    close_files();
    parts_.screen.restore_console();
    parts_.host.give_back();
    return {failure_status, signal_number_};
}

ProcessExit ProgramEnd::after_end_statement() {
    cause_ = {EndCause::Kind::end_statement, 0};
    // Code 0 brings no closing prompt, but a failing close can still replace it with an error's
    // number, and then the prompt is due.
    return end_sequence(0);
}

ProcessExit ProgramEnd::after_error(int number) {
    cause_ = {EndCause::Kind::error, number};
    // Reported before the files are closed, so this report stands ahead of those for failing
    // closes.
    report(number);
    return end_sequence(number);
}

ProcessExit ProgramEnd::after_break() {
    cause_ = {EndCause::Kind::break_key, 0};
    if (parts_.keys != nullptr) {
        try {
            parts_.keys->discard_type_ahead();
        } catch (const platform::Interrupted& interrupted) {
            // The signal is noted and the end goes on; being nonzero, it also keeps the closing
            // prompt away.
            signal_number_ = interrupted.signal_number;
        }
    }
    parts_.console.write_past_screen(kBreakText);
    return end_sequence(break_code);
}

ProcessExit ProgramEnd::after_signal(int signal_number) {
    cause_ = {EndCause::Kind::signal, signal_number};
    signal_number_ = signal_number;
    return end_sequence(0);
}

ProcessExit ProgramEnd::end_sequence(int code) {
    // Must come before close_files, which may overwrite it.
    code_ = code;
    close_files();
    const bool console = parts_.flags.input_is_console && parts_.flags.output_is_console;
    // Tested after the closing, so it sees the final code. A break has 256 here and gets the
    // prompt, though its status becomes 0 below; error 70 gets it and keeps 70.
    if (code_ != 0 && console && signal_number_ == 0 && parts_.keys != nullptr) closing_prompt();
    parts_.screen.restore_console();
    parts_.host.give_back();
    // The break is no failure of the run; an error's number tells a caller what went wrong.
    return {code_ == break_code ? 0 : code_, signal_number_};
}

void ProgramEnd::close_files() {
    // A failure leaves close_all_files early, with the failing channel dropped, so another pass
    // goes on with the rest. The first pass without a failure returns. When several fail, each is
    // reported and the last number stays as the code.
    for (int pass = 0; pass < kMostClosePasses; ++pass) {
        try {
            parts_.files.close_all_files();
            return;
        } catch (const console::RunTimeError& error) {
            tell_system_failure(error);
            report(error.number);
            code_ = error.number;
            if (cause_.kind != EndCause::Kind::failure)
                cause_ = {EndCause::Kind::error, error.number};
        }
    }
}

void ProgramEnd::closing_prompt() {
    line_end();
    // Keys still being typed as the run ended are let go before the prompt shows; from then on
    // the first key answers it, however soon it comes.
    parts_.console.pause();
    try {
        parts_.keys->discard_type_ahead();
        parts_.console.write_past_screen(kClosingPrompt);
        parts_.keys->read_key();
    } catch (const platform::Interrupted& interrupted) {
        signal_number_ = interrupted.signal_number;
    }
    line_end();
}

void ProgramEnd::report(int number) {
    line_end();
    parts_.console.write_past_screen(error_report_line(number, parts_.statement));
    line_end();
}

void ProgramEnd::tell_system_failure(const console::RunTimeError& error) {
    if (parts_.operator_lines == nullptr || !error.detail) return;
    // Failures with neither a system error nor a reason get no operator line. Where both are
    // there, the reason is used below.
    if (error.detail->system_error == 0 && error.detail->reason.empty()) return;
    std::string line;
    // A name that broke the name rules may hold control bytes; none reaches a terminal raw.
    for (const char c : error.detail->file) {
        const auto byte = static_cast<unsigned char>(c);
        line += (byte < 0x20 || byte == 0x7F) ? '?' : c;
    }
    line += ": ";
    line += error.detail->reason.empty() ? platform::system_error_text(error.detail->system_error)
                                         : error.detail->reason;
    parts_.operator_lines->tell(line);
}

void ProgramEnd::line_end() {
    // This text goes out beside the screen model, so the model gets its own call for the line; the
    // two belong together.
    parts_.console.write_past_screen(kLineEnd);
    parts_.screen.skip_line();
}

}  // namespace host
