#pragma once

#include <optional>
#include <string_view>

#include "console/screen_state.hpp"
#include "platform/process_runner.hpp"

namespace host {

// What the program holds of the console, given back to the host around a command.
class ConsoleHandover {
  public:
    virtual ~ConsoleHandover() = default;
    virtual void give_back() = 0;
    // Takes the console again; where the command left the cursor, if that can be known.
    virtual std::optional<console::Position> take_back() = 0;
};

// Hands one command line to the command interpreter and waits for it.
class ShellRunner {
  public:
    ShellRunner(console::ScreenState& screen, ConsoleHandover& console,
                platform::ProcessRunner& processes)
        : screen_(screen), console_(console), processes_(processes) {}

    void run_shell_command(std::string_view command);

  private:
    console::ScreenState& screen_;
    ConsoleHandover& console_;
    platform::ProcessRunner& processes_;
};

}  // namespace host
