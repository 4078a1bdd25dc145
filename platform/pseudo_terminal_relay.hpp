#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "platform/child_process.hpp"
#include "platform/console_link.hpp"
#include "platform/event_loop.hpp"
#include "platform/process_runner.hpp"

// Between a program on a pseudo-terminal (or on pipes, when no terminal can be had) and the
// console, until the program has ended and said all it had to say: its output read as it comes,
// handed on and shown in bursts, keys from the console passed to it as bytes.

namespace platform {

class PseudoTerminalRelay {
  public:
    // The program's output is read from `from_program` and keys go to `to_program`: both the
    // terminal's master, or two pipes. `keys` null: the program reads the inherited standard
    // input and no keys are passed; `to_program` -1: nothing is passed to the program.
    PseudoTerminalRelay(EventLoop& loop, ConsoleLink* keys, int from_program, int to_program,
                        ChildProcess& child, PseudoTerminalOutput& output);

    // A terminating signal, the console hanging up or its time running out stops the program's
    // session and throws Interrupted.
    void run();

  private:
    using Clock = EventLoop::Clock;

    bool finished(Clock::time_point now) const;
    std::optional<Clock::time_point> wake_at(Clock::time_point now) const;
    Event wait(Clock::time_point now);
    void take_output();
    void pass_keys();
    void show_if_due();
    void to_program(std::string_view bytes);
    [[noreturn]] void interrupt(int signal_number);

    EventLoop& loop_;
    ConsoleLink* keys_;
    int from_program_;
    int to_program_;
    ChildProcess& child_;
    PseudoTerminalOutput& output_;

    bool ended_ = false;    // the child has ended
    bool drained_ = false;  // the terminal has no writer left and nothing more to read
    bool unshown_ = false;  // output has come since it was last shown
    Clock::time_point last_output_ = Clock::now();
    Clock::time_point last_shown_ = Clock::now();
    Clock::time_point ended_at_ = Clock::now();
    std::array<char, 4096> buffer_{};
    std::string typed_;
};

}  // namespace platform
