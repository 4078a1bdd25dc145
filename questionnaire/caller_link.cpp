#include "questionnaire/caller_link.hpp"

#include "platform/socket.hpp"

namespace questionnaire {

std::unique_ptr<CallerSocket> find_caller_socket(const std::optional<DropFile>& drop) {
    if (drop && drop->link == DropFile::Link::inherited_socket) {
        return std::make_unique<CallerSocket>(drop->socket, drop->socket, true);
    }
    using platform::DescriptorKind;
    if (platform::descriptor_kind(0) == DescriptorKind::connected_stream_socket &&
        platform::descriptor_kind(1) == DescriptorKind::connected_stream_socket) {
        return std::make_unique<CallerSocket>(0, 1, false);
    }
    return nullptr;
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
