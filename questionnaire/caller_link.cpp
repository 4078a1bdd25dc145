/*
 * Finds the socket a caller is on, if there is one, and keeps it non-blocking for as long as its
 * CallerSocket lives. A drop file decides first; the standard streams count only without one. The
 * destructor puts back the modes the constructor changed, since other holders of the same open
 * socket share them.
 */
#include "questionnaire/caller_link.hpp"

#include <fcntl.h>

#include "platform/socket.hpp"

namespace questionnaire {

// Both flag sets are read before the body changes either, so with one descriptor for both
// directions each still holds the original mode.
CallerSocket::CallerSocket(int input, int output, bool negotiated)
    : input_(input),
      output_(output),
      negotiated_(negotiated),
      input_flags_(::fcntl(input, F_GETFL)),
      output_flags_(::fcntl(output, F_GETFL)) {
    if (input_flags_ >= 0) ::fcntl(input_, F_SETFL, input_flags_ | O_NONBLOCK);
    if (output_flags_ >= 0) ::fcntl(output_, F_SETFL, output_flags_ | O_NONBLOCK);
    // Each screen goes out as it is written: a frame split in writes would otherwise wait for the
    // caller's delayed acknowledgement of the piece before.
    if (platform::sends_at_once(output_) == false) {
        platform::set_sends_at_once(output_, true);
        delayed_sends_ = true;
    }
}

CallerSocket::~CallerSocket() {
    // Undone only if the constructor switched it on; a socket that already sent at once stays so.
    if (delayed_sends_) platform::set_sends_at_once(output_, false);
    if (output_flags_ >= 0) ::fcntl(output_, F_SETFL, output_flags_);
    if (input_flags_ >= 0) ::fcntl(input_, F_SETFL, input_flags_);
}

namespace {

bool standard_streams_are_a_socket() {
    return platform::is_stream_socket(0) && platform::is_stream_socket(1);
}

}  // namespace

std::unique_ptr<CallerSocket> find_caller_socket(const std::optional<DropFile>& drop) {
    if (drop) {
        // Any other link yields no socket, even when the standard streams are sockets.
        if (drop->link != DropFile::Link::telnet) return nullptr;
        return std::make_unique<CallerSocket>(drop->socket, drop->socket, true);
    }
    if (standard_streams_are_a_socket()) return std::make_unique<CallerSocket>(0, 1, false);
    return nullptr;
}

bool runs_as_door(const std::optional<DropFile>& drop) {
    // Broader than find_caller_socket: a drop file without a telnet link still counts.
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

}  // namespace questionnaire
