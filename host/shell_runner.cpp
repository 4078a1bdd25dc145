#include "host/shell_runner.hpp"

#include <string>
#include <vector>

#include "host/run_time_error.hpp"

namespace host {

namespace {

constexpr std::size_t kLongestCommand = 124;
constexpr std::string_view kInterpreterEntry = "COMSPEC=";
constexpr std::string_view kDefaultInterpreter = "/bin/sh";

}  // namespace

void ShellRunner::run_shell_command(std::string_view command) {
    if (command.size() > kLongestCommand) report_fatal_error(5);

    std::string interpreter(kDefaultInterpreter);
    for (std::string_view entry : processes_.environment()) {
        if (entry.substr(0, kInterpreterEntry.size()) == kInterpreterEntry) {
            interpreter = entry.substr(kInterpreterEntry.size());
            break;
        }
    }
    std::vector<std::string> arguments{interpreter};
    if (!command.empty()) {
        arguments.emplace_back("-c");
        arguments.emplace_back(command);
    }

    screen_.set_cursor(console::CursorShape::underline);
    screen_.present();
    console_.give_back();
    const platform::StartFailure failure = processes_.run_and_wait(interpreter, arguments);
    const std::optional<console::Position> left_at = console_.take_back();
    screen_.sync_position_from_console(left_at.value_or(screen_.position()));

    if (failure == platform::StartFailure::no_memory) report_fatal_error(7);
    if (failure == platform::StartFailure::cannot_start) report_fatal_error(5);
}

}  // namespace host
