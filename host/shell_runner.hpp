#pragma once

#include <optional>
#include <string_view>

#include "console/screen_state.hpp"
#include "platform/process_runner.hpp"

// Hands one command line to the command interpreter and waits for it, inside the screen or on
// the standard streams. Starting and watching the process is platform/'s part.

namespace host {

// What the program holds of the console, around a command.
class ConsoleHandover {
  public:
    virtual ~ConsoleHandover() = default;
    // Whether the command runs inside the screen, on a pseudo-terminal whose output the screen
    // takes in; otherwise it inherits the standard streams and the console is given to it.
    virtual bool command_inside_screen() const = 0;
    // Gives the console to a command that inherits the standard streams.
    virtual void give_back() = 0;
    // Takes it again; where the command left the cursor, if that can be known.
    virtual std::optional<console::Position> take_back() = 0;
};

// Hands one command line to the command interpreter and waits for it.
class ShellRunner {
  public:
    ShellRunner(console::ScreenState& screen, ConsoleHandover& console,
                platform::ProcessRunner& processes)
        : screen_(screen), console_(console), processes_(processes) {}

    // Raises 5 for a command over 124 bytes or an interpreter that cannot be started, 7 when
    // the system has no memory for it; both once the console has been taken back.
    void run_shell_command(std::string_view command);

  private:
    platform::StartFailure run_inside_screen(const std::string& interpreter,
                                             const std::vector<std::string>& arguments);
    platform::StartFailure run_on_inherited_streams(const std::string& interpreter,
                                                    const std::vector<std::string>& arguments);

    console::ScreenState& screen_;
    ConsoleHandover& console_;
    platform::ProcessRunner& processes_;
};

}  // namespace host
