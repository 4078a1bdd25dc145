#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.hpp"

// What the readers of a board's files (the settings, the drop files) promise when they refuse
// one: "<file>, line <n>: <problem>", one line a person can read whatever bytes the file holds,
// naming a line the file has, or one it lacks when the problem is that the line is missing.

namespace fuzz {

// The lines as a text reader counts them: a last line without its line end counts too.
inline std::size_t count_lines(std::string_view text) {
    std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    if (!text.empty() && text.back() != '\n') ++lines;
    return lines;
}

enum class MissingLines {
    never_named,  // every line the reader wants is optional
    named,        // a line the file lacks is refused as "missing"
};

// Checks the refusal of `text`, read as `file`; returns the line it names.
inline unsigned long check_refusal(const std::string& message, const std::string& file,
                                   std::string_view text, MissingLines missing,
                                   const std::string& context) {
    const std::string refused = context + " refused with " + printable(message);
    const std::string lead = file + ", line ";
    FUZZ_CHECK(message.rfind(lead, 0) == 0, refused);
    const std::size_t digits_end = message.find_first_not_of("0123456789", lead.size());
    FUZZ_CHECK(digits_end != std::string::npos && digits_end > lead.size() &&
                   digits_end - lead.size() < 9 && message.compare(digits_end, 2, ": ") == 0 &&
                   message.size() > digits_end + 2,
               refused);
    const unsigned long line = std::stoul(message.substr(lead.size()));
    const std::string problem = message.substr(digits_end + 2);
    const bool named_missing = missing == MissingLines::named && problem.rfind("missing", 0) == 0;
    FUZZ_CHECK(line >= 1 && (line <= count_lines(text) || named_missing),
               refused + " of " + std::to_string(count_lines(text)) + " lines");
    FUZZ_CHECK(
        std::all_of(message.begin(), message.end(), [](char c) { return c >= 0x20 && c < 0x7F; }),
        refused);
    return line;
}

}  // namespace fuzz
