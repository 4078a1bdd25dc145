#include <climits>
#include <string>

#include "door/drop_file_kinds.hpp"
#include "door/drop_file_lines.hpp"

namespace door {

namespace {

constexpr int kFirstName = 7;
constexpr int kLastName = 8;
constexpr int kGraphics = 10;
constexpr int kMinutesLeft = 12;

}  // namespace

DropFile parse_dorinfo_def(std::string_view text, const std::string& path, int node) {
    const DropFileLines lines(text, path, "DORINFOn.DEF", "12 or 13");
    DropFile drop;
    drop.node = node;
    // Boards that know callers by a handle write it as the first name and leave the last empty.
    drop.caller_name = lines.text(kFirstName);
    if (const std::string_view last = lines.text(kLastName); !last.empty()) {
        drop.caller_name += " ";
        drop.caller_name += last;
    }
    // 0 is plain ASCII; every other mode is a terminal with ANSI.
    drop.ansi = lines.number(kGraphics, "the graphics mode", 0, INT_MAX) != 0;
    drop.minutes_left = lines.number(kMinutesLeft, "the minutes left", 0, kMostMinutesLeft);
    return drop;
}

}  // namespace door
