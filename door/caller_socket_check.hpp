#pragma once

#include <optional>
#include <stdexcept>
#include <string>

// The checks a socket on the standard streams must pass before anything is sent: only a
// caller's connected stream socket carries a caller. What a descriptor is comes from platform/.

namespace door {

// Why a descriptor cannot carry a caller, in the words of a one-line message ("is a pipe, not a
// caller's connection", "is not open"); nothing when it is a connected stream socket.
std::optional<std::string> not_a_caller_connection(int fd);

// Standard input or output is a socket no caller is on.
class CallerLinkError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A socket on standard input or output must be a caller's connection: a launcher that hands
// the door its listening socket, or a socket that was never connected, is refused before
// anything is sent.
void check_standard_streams();

}  // namespace door
