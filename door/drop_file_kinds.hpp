#pragma once

#include <string>
#include <string_view>

#include "door/drop_file_record.hpp"

// One reader for each kind of drop file; `path` names the file in the messages.

namespace door {

// DOOR32.SYS: eleven lines, the link (local or an inherited telnet socket) among them.
DropFile parse_door32_sys(std::string_view text, const std::string& path);
// The line of DOOR32.SYS that holds the inherited socket's descriptor.
inline constexpr int kDoor32SocketLine = 2;

// DOOR.SYS: 52 lines, or the short form's 31.
DropFile parse_door_sys(std::string_view text, const std::string& path);

// DORINFOn.DEF: the node is the n of its name, which the file's lines do not hold.
DropFile parse_dorinfo_def(std::string_view text, const std::string& path, int node);

}  // namespace door
