#include <climits>

#include "door/drop_file_kinds.hpp"
#include "door/drop_file_lines.hpp"

namespace door {

namespace {

// The lines this program reads; the ones between (speed, board, security level) are the
// board's business.
constexpr int kCommType = 1;
constexpr int kRealName = 6;
constexpr int kAlias = 7;
constexpr int kMinutesLeft = 9;
constexpr int kEmulation = 10;
constexpr int kNode = 11;

// Eleven lines, the link (local, or a telnet socket the board has left open) among them.
DropFile read_door32_sys(std::string_view text, const std::string& path, int) {
    const DropFileLines lines(text, path, "DOOR32.SYS", "11");
    DropFile drop;
    const int comm = lines.number(kCommType, "the comm type", 0, INT_MAX);
    if (comm == 1) {
        throw lines.refusal(kCommType, "comm type 1 (serial) is not supported; use 0 or 2");
    }
    if (comm != 0 && comm != 2) {
        throw lines.refusal(
            kCommType, "comm type must be 0 (local) or 2 (telnet), not " + std::to_string(comm));
    }
    if (comm == 2) {
        // -1 is no handle: boards that run their doors on a pseudo-terminal write it, and the
        // caller is then on the standard streams, as with comm type 0.
        drop.socket = lines.number(kDoor32SocketLine, "the socket handle", -1, INT_MAX);
        if (drop.socket >= 0) drop.link = DropFile::Link::inherited_socket;
    }
    drop.minutes_left = lines.number(kMinutesLeft, "the minutes left", 0, kMostMinutesLeft);
    // 0 is plain ASCII; 1 ANSI, and the emulations above it have ANSI too.
    drop.ansi = lines.number(kEmulation, "the emulation", 0, INT_MAX) != 0;
    drop.node = lines.number(kNode, "the node number", 0, INT_MAX);
    // The handle the caller is known by on the board; some boards leave it empty.
    drop.caller_name = lines.text(kAlias);
    if (drop.caller_name.empty()) drop.caller_name = lines.text(kRealName);
    return drop;
}

std::optional<int> door32_sys_named(std::string_view upper_name) {
    if (upper_name == "DOOR32.SYS") return 0;
    return std::nullopt;
}

}  // namespace

// No port line: the kind a file is taken for when its lines look like no other's, so that its
// reader says what is wrong with a file that is none of them.
const DropFileKind kDoor32Sys{"DOOR32.SYS", "door32.sys", door32_sys_named, nullptr,
                              read_door32_sys};

}  // namespace door
