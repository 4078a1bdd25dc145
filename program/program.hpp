#pragma once

#include <string_view>

#include "program/command_line.hpp"

// The program's run from a parsed command line to its exit status: settings, drop file, store
// and socket checked, the runtime built, the dialogue run and the end sequence.

namespace program {

// Builds the runtime for what the command line gave, runs the dialogue and ends the program;
// returns the exit status.
int run_program(const CommandLine& command_line);

// A command line the program cannot run with: the operator's line and, for a caller on a
// socket, the line that the door cannot open; returns the exit status.
int refuse_command_line(std::string_view why);

}  // namespace program
