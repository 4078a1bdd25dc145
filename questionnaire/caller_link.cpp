#include "questionnaire/caller_link.hpp"

#include <fcntl.h>

#include "platform/socket.hpp"

namespace questionnaire {

std::optional<CallerSocket> find_caller_socket(const std::optional<DropFile>& drop) {
    std::optional<CallerSocket> found;
    if (drop) {
        if (drop->link == DropFile::Link::telnet)
            found = CallerSocket{drop->socket, drop->socket, true};
    } else if (platform::is_stream_socket(0) && platform::is_stream_socket(1)) {
        found = CallerSocket{0, 1, false};
    }
    if (found) {
        for (int fd : {found->input, found->output}) {
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        }
    }
    return found;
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
