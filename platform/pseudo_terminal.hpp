#pragma once

#include <termios.h>

#include <optional>
#include <string>

#include "platform/child_process.hpp"
#include "platform/terminal_size.hpp"

// A new pseudo-terminal pair of a given size and modes. The master is this program's side,
// non-blocking; the slave is the program's side, named by its path so that a new session can
// open it as its controlling terminal, and held open here until the program has it.

namespace platform {

class PseudoTerminal {
  public:
    // The error number of the step that failed, or 0.
    int open(TerminalSize size, const std::optional<termios>& modes);

    int master() const { return master_.get(); }
    const std::string& slave_path() const { return slave_path_; }
    // Once the program holds the slave, only it does: its output ends when the program's does.
    void close_slave() { slave_.reset(); }

  private:
    Descriptor master_;
    Descriptor slave_;
    std::string slave_path_;
};

}  // namespace platform
