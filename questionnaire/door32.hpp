#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace questionnaire {

// What a board's DOOR32.SYS drop file tells the door about its caller.
struct DropFile {
    enum class Link {
        local,   // the terminal the door was started on
        telnet,  // an inherited, already negotiated telnet socket
    };
    Link link = Link::local;
    int socket = -1;  // the socket's descriptor, for a telnet link
    int minutes_left = 0;
    int emulation = 1;  // 0 is plain ASCII: the teletype view
    int node = 0;
};

// An unusable drop file: the one line that names the file, the line and the problem.
class DropFileError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The drop file's text; `path` names it in the messages. Checks the lines, not the descriptor.
DropFile parse_door32(std::string_view text, const std::string& path);

// Reads the drop file at `path`, or door32.sys (then DOOR32.SYS) when `path` is a folder, and
// checks that a telnet link's descriptor is an open stream socket.
DropFile read_door32(const std::string& path);

}  // namespace questionnaire
