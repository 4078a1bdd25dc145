#pragma once

#include <string>
#include <string_view>

#include "door/drop_file_record.hpp"

// Reading a board's drop file: the kind chosen by its name or its lines, the file found in a
// folder, and the inherited socket checked. Each kind's own lines are read in its own file.

namespace door {

// A drop file's text, of the kind its name says, else of the kind its lines look like; `path`
// names it in the messages. Checks the lines, not the descriptor a DOOR32.SYS file names.
DropFile parse_drop_file(std::string_view text, const std::string& path);

// Reads the drop file at `path`, or the one a folder at `path` holds (DOOR32.SYS, then
// DOOR.SYS, then DORINFOn.DEF, each in lower case first), and checks that an inherited socket is
// a caller's connection.
DropFile read_drop_file(const std::string& path);

}  // namespace door
