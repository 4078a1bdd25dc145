#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/pseudo_terminal.hpp"

// Starts the program (arguments[0] is its own name) in a new session whose controlling terminal
// is the pseudo-terminal's slave: on its standard output and error, and on its standard input
// too when `input_from_terminal` (else it reads the inherited one). It starts as a shell expects:
// every signal at its default action, none blocked, and nothing of this program's open but the
// standard streams. The error number of a start that failed, exec's own included, or 0 with
// `pid` set.

namespace platform {

int start_on_pseudo_terminal(const std::string& program, const std::vector<std::string>& arguments,
                             const PseudoTerminal& terminal, bool input_from_terminal, pid_t& pid);

// The same start with no terminal: in a new session with none, its standard output and error on
// `output` and its standard input on `input` (-1: the inherited one).
int start_on_pipes(const std::string& program, const std::vector<std::string>& arguments,
                   int output, int input, pid_t& pid);

}  // namespace platform
