/*
 * Runs a command through the interpreter named in the environment, or the host's shell, and waits
 * for it. The command either runs on a pseudo-terminal that feeds the screen, or is lent the
 * console and the standard streams. Both ways present the screen first and set its position from
 * where the command ended. A failed start travels back as a value and is raised only after that.
 */
#include "host/shell_runner.hpp"

#include <string>
#include <vector>

#include "console/run_time_error.hpp"
#include "host/command_screen.hpp"

namespace host {

using console::ErrorNumber;
using console::report_fatal_error;

namespace {

constexpr std::size_t kLongestCommand = 124;
// The equals sign is part of the match, so a longer variable name does not fit and the rest of the
// entry is the value.
constexpr std::string_view kInterpreterEntry = "COMSPEC=";
// The host's shell stands in for the default interpreter, and its one-command switch for "/C".
constexpr std::string_view kDefaultInterpreter = "/bin/sh";
constexpr std::string_view kOneCommandSwitch = "-c";

}  // namespace

void ShellRunner::run_shell_command(std::string_view command) {
    // 124 bytes pass and 125 raise the error, before the screen or the console is touched.
    if (command.size() > kLongestCommand) report_fatal_error(ErrorNumber::illegal_function_call);

    std::string interpreter(kDefaultInterpreter);
    // The first matching entry wins.
    for (std::string_view entry : processes_.environment()) {
        if (entry.starts_with(kInterpreterEntry)) {
            interpreter = entry.substr(kInterpreterEntry.size());
            break;
        }
    }
    // Without a command the interpreter runs for the user until it is left.
    std::vector<std::string> arguments{interpreter};
    // The command stays one argument, spaces included, and the interpreter splits it: "ls -l"
    // gives "/bin/sh", "-c", "ls -l".
    if (!command.empty()) {
        arguments.emplace_back(kOneCommandSwitch);
        arguments.emplace_back(command);
    }

    screen_.set_cursor(console::CursorShape::underline);
    const platform::StartFailure failure = console_.command_inside_screen()
                                               ? run_inside_screen(interpreter, arguments)
                                               : run_on_inherited_streams(interpreter, arguments);

    // Only a failed start raises an error; how the command itself ended is not looked at.
    if (failure == platform::StartFailure::no_memory)
        report_fatal_error(ErrorNumber::out_of_memory);
    if (failure == platform::StartFailure::cannot_start)
        report_fatal_error(ErrorNumber::illegal_function_call);
}

platform::StartFailure ShellRunner::run_inside_screen(const std::string& interpreter,
                                                      const std::vector<std::string>& arguments) {
    screen_.present();
    CommandScreen command_screen(screen_);
    const platform::StartFailure failure = processes_.run_on_pseudo_terminal(
        interpreter, arguments, {screen_.height(), screen_.width()}, command_screen);
    // finish is called after a failed start too, so the position is brought up to date either way.
    screen_.sync_position_from_console(command_screen.finish());
    return failure;
}

platform::StartFailure ShellRunner::run_on_inherited_streams(
    const std::string& interpreter, const std::vector<std::string>& arguments) {
    screen_.present();
    // The screen must be presented before this, while the console is still held, and the console
    // taken back before the position is set.
    console_.give_back();
    const platform::StartFailure failure = processes_.run_and_wait(interpreter, arguments);
    const std::optional<console::Position> left_at = console_.take_back();
    // Where the command left the cursor may be unknown; the screen's own position then stands.
    screen_.sync_position_from_console(left_at.value_or(screen_.position()));
    return failure;
}

}  // namespace host
