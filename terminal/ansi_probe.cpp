#include "terminal/ansi_probe.hpp"

#include <cstddef>
#include <optional>

#include "terminal/terminal_profile.hpp"

namespace terminal {

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Where digits end, from `at`; `at` itself when there are none.
std::size_t after_digits(std::string_view s, std::size_t at) {
    while (at < s.size() && is_digit(s[at]))
        ++at;
    return at;
}

// The first cursor position report in `keys` from `from` on: its start and its length.
std::optional<std::pair<std::size_t, std::size_t>> find_report(std::string_view keys,
                                                               std::size_t from) {
    for (std::size_t start = keys.find("\x1b[", from); start != std::string_view::npos;
         start = keys.find("\x1b[", start + 1)) {
        const std::size_t row_end = after_digits(keys, start + 2);
        if (row_end == start + 2 || row_end >= keys.size() || keys[row_end] != ';') continue;
        const std::size_t col_end = after_digits(keys, row_end + 1);
        if (col_end == row_end + 1 || col_end >= keys.size() || keys[col_end] != 'R') continue;
        return std::make_pair(start, col_end + 1 - start);
    }
    return std::nullopt;
}

}  // namespace

void AnsiProbe::decode(std::string_view received, Decoded& out) {
    const std::size_t before = out.keys.size();
    inner_.decode(received, out);
    if (out.terminal_type) unknown_name_ = !known_terminal_type(*out.terminal_type);
    if (unknown_name_ && !asked_) {
        asked_ = true;
        out.replies += "\x1b[6n";
    }
    // Only an answer to the request is one: the same bytes are a key (Shift-F3) otherwise.
    if (answered_ || !asked_) return;
    if (const auto report = find_report(out.keys, before)) {
        out.keys.erase(report->first, report->second);
        answered_ = true;
        out.ansi_confirmed = true;
    }
}

}  // namespace terminal
