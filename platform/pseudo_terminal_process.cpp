// A program on a pseudo-terminal of its own, in three steps: the terminal, the program's start
// on it, and the relay between it and the console until it has ended. With no pseudo-terminal
// to be had, the same on pipes.

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/descriptor.hpp"
#include "platform/process_runner.hpp"
#include "platform/pseudo_terminal.hpp"
#include "platform/pseudo_terminal_child.hpp"
#include "platform/pseudo_terminal_relay.hpp"

namespace platform {

namespace {

// What a terminal's output processing would have made of a program's line feeds, which a pipe
// passes on bare.
class LineFeedsAsOnATerminal final : public PseudoTerminalOutput {
  public:
    explicit LineFeedsAsOnATerminal(PseudoTerminalOutput& output) : output_(output) {}

    std::string output(std::string_view bytes) override {
        converted_.clear();
        for (const char byte : bytes) {
            if (byte == '\n') converted_ += '\r';
            converted_ += byte;
        }
        return output_.output(converted_);
    }
    void pause() override { output_.pause(); }

  private:
    PseudoTerminalOutput& output_;
    std::string converted_;
};

// A pipe whose ends close on exec.
int make_pipe(Descriptor& read_end, Descriptor& write_end) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return errno;
    read_end.reset(ends[0]);
    write_end.reset(ends[1]);
    return 0;
}

// This program's end of a pipe, which the relay never waits on.
void never_wait_on(const Descriptor& end) {
    ::fcntl(end.get(), F_SETFL, ::fcntl(end.get(), F_GETFL) | O_NONBLOCK);
}

}  // namespace

StartFailure PosixProcessRunner::run_on_pseudo_terminal(const std::string& program,
                                                        const std::vector<std::string>& arguments,
                                                        TerminalSize size,
                                                        PseudoTerminalOutput& output) {
    PseudoTerminal terminal;
    if (const int error = terminal.open(size, console_.modes); error != 0) {
        if (console_.on_pipes) console_.on_pipes(error);
        return run_on_pipes(program, arguments, output);
    }
    pid_t pid = 0;
    if (const int error =
            start_on_pseudo_terminal(program, arguments, terminal, console_.keys != nullptr, pid);
        error != 0) {
        return start_failure_of(error);
    }
    ChildProcess child(pid, loop_);
    terminal.close_slave();
    PseudoTerminalRelay(loop_, console_.keys, terminal.master(), terminal.master(), child, output)
        .run();
    return StartFailure::none;
}

StartFailure PosixProcessRunner::run_on_pipes(const std::string& program,
                                              const std::vector<std::string>& arguments,
                                              PseudoTerminalOutput& output) {
    Descriptor from_program;
    Descriptor program_output;
    if (const int error = make_pipe(from_program, program_output); error != 0) {
        return start_failure_of(error);
    }
    never_wait_on(from_program);
    // Keys, when there are any, reach the program's standard input through a pipe of their own.
    Descriptor program_input;
    Descriptor to_program;
    if (console_.keys != nullptr) {
        if (const int error = make_pipe(program_input, to_program); error != 0) {
            return start_failure_of(error);
        }
        never_wait_on(to_program);
    }
    pid_t pid = 0;
    if (const int error = start_on_pipes(program, arguments, program_output.get(),
                                         console_.keys != nullptr ? program_input.get() : -1, pid);
        error != 0) {
        return start_failure_of(error);
    }
    ChildProcess child(pid, loop_);
    // Once only the program holds its ends, its output ends when the program's does.
    program_output.reset();
    program_input.reset();
    const bool terminal_line_feeds =
        !console_.modes || ((console_.modes->c_oflag & OPOST) && (console_.modes->c_oflag & ONLCR));
    LineFeedsAsOnATerminal converted(output);
    PseudoTerminalRelay(
        loop_, console_.keys, from_program.get(), to_program.get(), child,
        terminal_line_feeds ? static_cast<PseudoTerminalOutput&>(converted) : output)
        .run();
    return StartFailure::none;
}

}  // namespace platform
