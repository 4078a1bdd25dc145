#pragma once

#include "program/command_line.hpp"

// --list, --show, --mail and --seen: what the store holds, for the group to read, and what the
// group has read. Nothing of the dialogue is started, and nothing is written but standard output
// and error, and the names --seen changes. Returns the exit status.

namespace program {

int run_group_view(const CommandLine& command_line);

}  // namespace program
