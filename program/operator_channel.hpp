#pragma once

#include <optional>
#include <string_view>

#include "host/operator_lines.hpp"
#include "platform/event_loop.hpp"
#include "platform/standard_error.hpp"
#include "platform/system_log.hpp"

// Where this run's lines for the operator go. Standard error, as "aldoran: " and the line, after
// what standard output holds so the two keep their order in one file; but inetd gives the
// caller's socket as all three standard streams, and there the lines go to the system log
// instead and never reach the caller.

namespace program {

class OperatorChannel final : public host::OperatorLines {
  public:
    explicit OperatorChannel(platform::EventLoop& loop);

    // The caller is on this descriptor (the socket a drop file names, or the terminal a board
    // runs its door on): standard error may be it.
    void caller_is_on(int fd);

    void tell(std::string_view line) override;
    void note(std::string_view line) override;

  private:
    void write(std::string_view line, platform::SystemLog::Level level);

    platform::EventLoop& loop_;
    platform::StandardError standard_error_;
    std::optional<platform::SystemLog> system_log_;
};

// How the caller is reached on a descriptor.
enum class CallerLine {
    telnet,    // a socket nothing has been negotiated on yet
    terminal,  // a terminal: the bytes as they are
};

// A caller, when the program cannot start for a reason that is the board's: one plain line on
// the caller's descriptor, and the operator's own line goes where it goes.
void tell_caller_not_set_up(platform::EventLoop& loop, int fd, CallerLine line);

}  // namespace program
