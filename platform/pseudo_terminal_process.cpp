// A program on a pseudo-terminal of its own, in three steps: the terminal, the program's start
// on it, and the relay between it and the console until it has ended.

#include "platform/process_runner.hpp"
#include "platform/pseudo_terminal.hpp"
#include "platform/pseudo_terminal_child.hpp"
#include "platform/pseudo_terminal_relay.hpp"

namespace platform {

StartFailure PosixProcessRunner::run_on_pseudo_terminal(const std::string& program,
                                                        const std::vector<std::string>& arguments,
                                                        TerminalSize size,
                                                        PseudoTerminalOutput& output) {
    PseudoTerminal terminal;
    if (const int error = terminal.open(size, console_.modes); error != 0) {
        return start_failure_of(error);
    }
    pid_t pid = 0;
    if (const int error =
            start_on_pseudo_terminal(program, arguments, terminal, console_.keys != nullptr, pid);
        error != 0) {
        return start_failure_of(error);
    }
    ChildProcess child(pid, loop_);
    terminal.close_slave();
    PseudoTerminalRelay(loop_, console_.keys, terminal.master(), child, output).run();
    return StartFailure::none;
}

}  // namespace platform
