#pragma once

#include "program/command_line.hpp"

namespace program {

// --list, --show and --mail: what the store holds, for the group to read. Nothing of the
// dialogue is started and nothing is written but standard output and error. Returns the exit
// status.
int run_group_view(const CommandLine& command_line);

}  // namespace program
