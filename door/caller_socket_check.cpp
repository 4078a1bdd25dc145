/*
 * Sorts descriptors by kind and turns any that cannot carry a caller into a phrase without a
 * subject. The startup check puts the stream's name before that phrase and throws the result.
 */
#include "door/caller_socket_check.hpp"

#include "platform/socket.hpp"

namespace door {

namespace {

// What the descriptor is, for anything but a closed one or a caller's connection.
std::string what_it_is(platform::DescriptorKind kind) {
    using Kind = platform::DescriptorKind;
    switch (kind) {
        case Kind::listening_socket:
            return "a listening socket";
        case Kind::unconnected_socket:
            return "a socket with no peer";
        case Kind::other_socket:
            return "a socket that is not a stream";
        case Kind::pipe:
            return "a pipe";
        case Kind::terminal:
            return "a terminal";
        case Kind::device:
            return "a device";
        case Kind::file:
            return "a file";
        case Kind::folder:
            return "a folder";
        // not_a_caller_connection answers the first two itself before calling here, so only
        // `other` takes the general wording below.
        case Kind::connected_stream_socket:
        case Kind::not_open:
        case Kind::other:
            break;
    }
    return "neither a socket nor a file";
}

}  // namespace

std::optional<std::string> not_a_caller_connection(int fd) {
    const platform::DescriptorKind kind = platform::descriptor_kind(fd);
    if (kind == platform::DescriptorKind::connected_stream_socket) return std::nullopt;
    if (kind == platform::DescriptorKind::not_open) return "is not open";
    return "is " + what_it_is(kind) + ", not a caller's connection";
}

void check_standard_streams() {
    constexpr const char* kNames[] = {"standard input", "standard output"};
    for (int fd : {0, 1}) {
        // What is not a socket is passed over, so a terminal or a pipe raises no error here.
        if (!platform::is_socket(platform::descriptor_kind(fd))) continue;
        if (const auto what = not_a_caller_connection(fd)) {
            // A listening socket on descriptor 0 gives "standard input is a listening socket, not
            // a caller's connection". Input is checked first, so it is the one named when both
            // fail.
            throw CallerLinkError(std::string(kNames[fd]) + " " + *what);
        }
    }
}

}  // namespace door
