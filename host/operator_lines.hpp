#pragma once

#include <string_view>

// Lines for whoever runs the program (a board's operator), never for the person at the screen,
// as an interface: where they go is the run's business.

namespace host {

// Lines for whoever runs the program (a board's operator), never for the person at the screen:
// settings or a drop file it cannot use, the system's words for a file that failed. Where they
// go is the run's business: standard error, or the system log when standard error is the
// caller's socket.
class OperatorLines {
  public:
    virtual ~OperatorLines() = default;
    // One line, without the program's name or a line end.
    virtual void tell(std::string_view line) = 0;
    // The record of a routine event (an application filed): a line like any other, except where
    // the destination keeps levels, which files it below the troubles.
    virtual void note(std::string_view line) { tell(line); }
};

}  // namespace host
