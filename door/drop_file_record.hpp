#pragma once

#include <stdexcept>
#include <string>

// The record every kind of drop file is read into, and the error that refuses one: what the
// door, the store and the screen need to know of a caller, and nothing of any kind's lines.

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

}  // namespace door
