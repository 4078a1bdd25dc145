#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace door {

// Who the caller is, as the board's drop file tells it: DOOR32.SYS, DOOR.SYS or DORINFOn.DEF.
struct DropFile {
    enum class Link {
        standard_streams,  // the door's own standard streams: a terminal, or a socket on them
        inherited_socket,  // a telnet socket the board has negotiated and left open (DOOR32.SYS)
    };
    Link link = Link::standard_streams;
    int socket = -1;  // the inherited socket's descriptor
    int node = 0;     // 0 when the file does not say
    int minutes_left = 0;
    bool ansi = true;  // false: plain ASCII, the dialogue as lines
    std::string caller_name;
};

// The most time a board can have left a caller: a year of days, so the end of the call is a
// time the clock can hold.
inline constexpr int kMostMinutesLeft = 1440 * 366;

// An unusable drop file: the one line that names the file, the line and the problem.
class DropFileError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A drop file's text, of the kind its name says, else of the kind its lines look like; `path`
// names it in the messages. Checks the lines, not the descriptor a DOOR32.SYS file names.
DropFile parse_drop_file(std::string_view text, const std::string& path);

// Reads the drop file at `path`, or the one a folder at `path` holds (DOOR32.SYS, then
// DOOR.SYS, then DORINFOn.DEF, each in lower case first), and checks that an inherited socket is
// a caller's connection.
DropFile read_drop_file(const std::string& path);

}  // namespace door
