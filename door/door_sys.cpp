#include <climits>
#include <string>

#include "door/drop_file_kinds.hpp"
#include "door/drop_file_lines.hpp"

namespace door {

namespace {

// The lines this program reads, the same in the 52-line form and the short 31-line one.
constexpr int kPort = 1;
constexpr int kNode = 4;
constexpr int kCallerName = 10;
constexpr int kMinutesLeft = 19;
constexpr int kGraphicsMode = 20;

DropFile read_door_sys(std::string_view text, const std::string& path, int) {
    const DropFileLines lines(text, path, "DOOR.SYS", "31 or 52");
    DropFile drop;
    drop.node = lines.number(kNode, "the node number", 0, INT_MAX);
    drop.caller_name = lines.text(kCallerName);
    drop.minutes_left = lines.number(kMinutesLeft, "the minutes left", 0, kMostMinutesLeft);
    // GR: ANSI graphics; NG: none; 7E: seven-bit text, none either.
    const std::string mode = upper_case(lines.text(kGraphicsMode));
    if (mode != "GR" && mode != "NG" && mode != "7E") {
        throw lines.refusal(kGraphicsMode, "the graphics mode must be GR, NG or 7E, not " +
                                               lines.quoted(kGraphicsMode));
    }
    drop.ansi = mode == "GR";
    return drop;
}

std::optional<int> door_sys_named(std::string_view upper_name) {
    if (upper_name == "DOOR.SYS") return 0;
    return std::nullopt;
}

bool looks_like_door_sys(std::string_view text) {
    return names_a_port(line_of(text, kPort));
}

}  // namespace

// 52 lines, or the short form's 31.
const DropFileKind kDoorSys{"DOOR.SYS", "door.sys", door_sys_named, looks_like_door_sys,
                            read_door_sys};

}  // namespace door
