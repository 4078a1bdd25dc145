#pragma once

#include <termios.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/start_failure.hpp"
#include "platform/terminal_size.hpp"

// Running a program and waiting for it, on a pseudo-terminal whose output is handed on or on
// the inherited standard streams, as an interface host/ calls and a test can fake.

namespace platform {

// Where the output of a program on a pseudo-terminal goes, as it comes.
class PseudoTerminalOutput {
  public:
    virtual ~PseudoTerminalOutput() = default;
    // Bytes the program wrote. What comes back goes to the program as input: a terminal's answers
    // to its queries.
    virtual std::string output(std::string_view bytes) = 0;
    // The program has written nothing for a moment, or has written for a while: time to show it.
    // What it wrote last, before it ended, is the caller's to show.
    virtual void pause() = 0;
};

// Starts programs and waits for them; the environment they inherit is the program's own.
class ProcessRunner {
  public:
    virtual ~ProcessRunner() = default;
    // The environment entries, "NAME=value", in their order.
    virtual std::vector<std::string_view> environment() const = 0;
    // Runs the program with these arguments (the first is its own name) on the inherited
    // standard streams and waits until it has ended. Buffered output goes out first. Unless
    // standard input is a terminal (whose job control the program must share), it runs in a
    // process group of its own, and a terminating signal stops that whole group.
    virtual StartFailure run_and_wait(const std::string& program,
                                      const std::vector<std::string>& arguments) = 0;
    // Runs the program on a new pseudo-terminal of this size, its output to `output`, keys typed
    // meanwhile to it, and returns once it has ended and its output has been read. A terminating
    // signal or the console hanging up stops the program and ends the wait with Interrupted.
    // When the system has no pseudo-terminal to give, the program runs on pipes.
    virtual StartFailure run_on_pseudo_terminal(const std::string& program,
                                                const std::vector<std::string>& arguments,
                                                TerminalSize size,
                                                PseudoTerminalOutput& output) = 0;
};

class ConsoleLink;
class EventLoop;

// How a program on a pseudo-terminal meets the console.
struct PseudoTerminalConsole {
    // Keys received here go to the program as typed; null: there are none, and the program
    // reads the inherited standard input.
    ConsoleLink* keys = nullptr;
    // The pseudo-terminal's modes: the console's own, as the program found them.
    std::optional<termios> modes;
    // Told, with the system's error number, when no pseudo-terminal can be had and a program
    // runs on pipes instead: its output still reaches the same PseudoTerminalOutput, and keys
    // go to its standard input as typed, with no line discipline between.
    std::function<void(int)> on_pipes;
};

// The real one. Its waits are the loop's: a resize while a program runs reaches the loop's
// listener.
class PosixProcessRunner final : public ProcessRunner {
  public:
    explicit PosixProcessRunner(EventLoop& loop, PseudoTerminalConsole console = {})
        : loop_(loop), console_(std::move(console)) {}

    std::vector<std::string_view> environment() const override;
    StartFailure run_and_wait(const std::string& program,
                              const std::vector<std::string>& arguments) override;
    StartFailure run_on_pseudo_terminal(const std::string& program,
                                        const std::vector<std::string>& arguments,
                                        TerminalSize size, PseudoTerminalOutput& output) override;

  private:
    StartFailure run_on_pipes(const std::string& program, const std::vector<std::string>& arguments,
                              PseudoTerminalOutput& output);

    EventLoop& loop_;
    PseudoTerminalConsole console_;
};

}  // namespace platform
