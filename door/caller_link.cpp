/*
 * Works out whether a caller is on a socket and lends its descriptors to the run, without closing
 * them. A socket named by the drop file comes first; failing that, descriptors 0 and 1 serve, if
 * both are connected stream sockets.
 */
#include "door/caller_link.hpp"

#include "platform/socket.hpp"

namespace door {

CallerSocket::CallerSocket(int input, int output, bool negotiated)
    : input_(input), output_(output), negotiated_(negotiated) {
    // Each screen goes out as it is written: a frame split in writes would otherwise wait for the
    // caller's delayed acknowledgement of the piece before.
    if (platform::sends_at_once(output_) == false) {
        platform::set_sends_at_once(output_, true);
        delayed_sends_ = true;
    }
}

CallerSocket::~CallerSocket() {
    // Undoes only what the constructor changed: a socket that already sent at once is left that
    // way.
    if (delayed_sends_) platform::set_sends_at_once(output_, false);
}

bool standard_streams_are_a_socket() {
    using platform::DescriptorKind;
    return platform::descriptor_kind(0) == DescriptorKind::connected_stream_socket &&
           platform::descriptor_kind(1) == DescriptorKind::connected_stream_socket;
}

std::unique_ptr<CallerSocket> find_caller_socket(const std::optional<DropFile>& drop) {
    if (drop && drop->link == DropFile::Link::inherited_socket) {
        return std::make_unique<CallerSocket>(drop->socket, drop->socket, true);
    }
    // Also reached with a drop file whose link is not an inherited socket, such as a DOOR32.SYS
    // handle of -1.
    if (standard_streams_are_a_socket()) return std::make_unique<CallerSocket>(0, 1, false);
    return nullptr;
}

bool runs_as_door(const std::optional<DropFile>& drop) {
    // A drop file alone is enough, so this can be true while find_caller_socket returns null.
    return drop.has_value() || standard_streams_are_a_socket();
}

std::string time_up_notice(platform::ConsoleLink::TimeUp why) {
    switch (why) {
        case platform::ConsoleLink::TimeUp::idle:
            return "No key has been pressed for too long: the door closes now.";
        case platform::ConsoleLink::TimeUp::end_of_call:
            return "Your time on the board is up: the door closes now.";
    }
    return {};
}

}  // namespace door
