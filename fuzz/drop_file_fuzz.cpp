// The drop-file readers on any text, under each name a board gives the file and under a name
// that says nothing: a file they accept describes a caller the door can serve; a refusal is one
// readable line naming the file and a line of it (or the missing one).

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "door/drop_file.hpp"
#include "fuzz/fuzz_check.hpp"
#include "fuzz/refusal_check.hpp"

namespace {

struct Name {
    const char* file;
    std::size_t last_line_read;  // 0: the kind is told by the lines
    int node;                    // what the name says, or -1
    bool may_name_a_socket;
};

// The first byte picks one ('0' to '3' in the seeds).
constexpr std::array<Name, 4> kNames{{
    {"door32.sys", 11, -1, true},
    {"DOOR.SYS", 20, -1, false},
    {"DORINFO3.DEF", 12, 3, false},
    {"drop-file", 0, -1, true},
}};

// The deepest line any reader needs.
constexpr unsigned long kDeepestLine = 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    const Name& name = kNames[input.below(kNames.size())];
    const std::string_view text = input.rest();
    const std::string context = std::string(name.file) + " \"" + fuzz::printable(text) + "\"";
    try {
        const door::DropFile drop = door::parse_drop_file(text, name.file);
        using Link = door::DropFile::Link;
        const bool inherited = drop.link == Link::inherited_socket;
        FUZZ_CHECK(inherited || drop.link == Link::standard_streams, context);
        FUZZ_CHECK(inherited ? drop.socket >= 0 : drop.socket == -1,
                   context + " socket " + std::to_string(drop.socket));
        FUZZ_CHECK(!inherited || name.may_name_a_socket, context);
        FUZZ_CHECK(drop.minutes_left >= 0 && drop.minutes_left <= door::kMostMinutesLeft,
                   context + " minutes " + std::to_string(drop.minutes_left));
        FUZZ_CHECK(drop.node >= 0 && (name.node < 0 || drop.node == name.node),
                   context + " node " + std::to_string(drop.node));
        FUZZ_CHECK(fuzz::count_lines(text) >= (name.last_line_read ? name.last_line_read : 11),
                   context);
    } catch (const door::DropFileError& error) {
        const unsigned long line =
            fuzz::check_refusal(error.what(), name.file, text, fuzz::MissingLines::named, context);
        FUZZ_CHECK(line <= kDeepestLine, context + " refused at line " + std::to_string(line));
    }
    return 0;
}
