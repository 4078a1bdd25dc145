#pragma once

#include "questionnaire/command_line.hpp"

namespace questionnaire {

// Builds the runtime for what the command line gave, runs the dialogue and ends the program;
// returns the exit status.
int run_program(const CommandLine& command_line);

}  // namespace questionnaire
