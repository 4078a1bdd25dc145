#include <climits>
#include <string>

#include "door/drop_file_kinds.hpp"
#include "door/drop_file_lines.hpp"

namespace door {

namespace {

constexpr int kPort = 4;
constexpr int kFirstName = 7;
constexpr int kLastName = 8;
constexpr int kGraphics = 10;
constexpr int kMinutesLeft = 12;

DropFile read_dorinfo_def(std::string_view text, const std::string& path, int node_in_name) {
    const DropFileLines lines(text, path, "DORINFOn.DEF", "12 or 13");
    DropFile drop;
    drop.node = node_in_name;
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

// The n of DORINFOn.DEF.
std::optional<int> dorinfo_def_named(std::string_view upper_name) {
    constexpr std::string_view kPrefix = "DORINFO";
    constexpr std::string_view kSuffix = ".DEF";
    if (!upper_name.starts_with(kPrefix) || !upper_name.ends_with(kSuffix)) return std::nullopt;
    const std::string_view n =
        upper_name.substr(kPrefix.size(), upper_name.size() - kPrefix.size() - kSuffix.size());
    // Nine digits at most, so the node is a number the program can hold.
    if (!all_digits(n) || n.size() > 9) return std::nullopt;
    return std::stoi(std::string(n));
}

bool looks_like_dorinfo_def(std::string_view text) {
    return names_a_port(line_of(text, kPort));
}

}  // namespace

// 13 lines, or 12; the node is the n of its name, which the lines do not hold.
const DropFileKind kDorinfoDef{"DORINFOn.DEF", "dorinfoN.def", dorinfo_def_named,
                               looks_like_dorinfo_def, read_dorinfo_def};

}  // namespace door
