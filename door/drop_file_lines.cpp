/*
 * Cuts a drop file's text into numbered lines and turns them into trimmed text or range-checked
 * numbers, with refusals that name the file and the line. The constructor splits once and keeps
 * views, so the text given to it must outlive the object. Reading a number or quoting a line goes
 * through text(), so a missing line is refused in one place. The free functions at the end need no
 * object and throw no refusal, which lets them look at a file before its kind is known.
 */
#include "door/drop_file_lines.hpp"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "host/shown_text.hpp"

namespace door {

namespace {

// All-blank text gives an empty view. Past that check a non-blank exists, so the search from the
// end cannot fail.
std::string_view trimmed(std::string_view s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// Digits with an optional sign, held within a range wider than any the readers allow, so a
// value of fifty digits is out of range rather than not a number.
bool whole_number(std::string_view text, std::int64_t& value) {
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return false;
    // 2^40 is above INT_MAX, and ten times it still fits in 64 bits, so the product cannot
    // overflow however many digits follow.
    constexpr std::int64_t kCeiling = std::int64_t{1} << 40;
    std::int64_t magnitude = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        magnitude = std::min(kCeiling, magnitude * 10 + (c - '0'));
    }
    value = negative ? -magnitude : magnitude;
    return true;
}

}  // namespace

DropFileLines::DropFileLines(std::string_view text, const std::string& path, std::string kind,
                             std::string lines_it_has)
    : path_(path), kind_(std::move(kind)), lines_it_has_(std::move(lines_it_has)) {
    // A line end closes a line and opens none: "a\n\n" gives two lines, "a" and an empty one, and
    // empty text gives none.
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);  // written on DOS
        lines_.push_back(line);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    }
}

std::string_view DropFileLines::text(int line) const {
    if (line > static_cast<int>(lines_.size())) {
        throw refusal(line, "missing; a " + kind_ + " file has " + lines_it_has_ + " lines");
    }
    return trimmed(lines_[static_cast<std::size_t>(line - 1)]);
}

int DropFileLines::number(int line, const std::string& what, int least, int most) const {
    std::int64_t value = 0;
    if (!whole_number(text(line), value)) {
        throw refusal(line, what + " must be a whole number, not " + quoted(line));
    }
    if (value < least || value > most) {
        // With no bound of its own above, a value below the range is told its floor alone.
        const std::string range =
            most == INT_MAX && value < least
                ? std::to_string(least) + " or more"
                : "from " + std::to_string(least) + " to " + std::to_string(most);
        throw refusal(line, what + " must be " + range + ", not " + quoted(line));
    }
    // The range was checked in 64 bits and both bounds are ints, so narrowing loses nothing.
    return static_cast<int>(value);
}

std::string upper_case(std::string_view text) {
    std::string upper(text);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

bool all_digits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

std::string_view line_of(std::string_view text, int line) {
    for (int i = 1; i < line; ++i) {
        const auto end = text.find('\n');
        if (end == std::string_view::npos) return {};
        text.remove_prefix(end + 1);
    }
    text = text.substr(0, text.find('\n'));
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    return text;
}

// Blanks are not trimmed, so " COM1" fails. A bare "COM" or "COM:" fails too, because all_digits
// refuses empty text.
bool names_a_port(std::string_view line) {
    const std::string upper = upper_case(line);
    std::string_view rest(upper);
    if (!rest.starts_with("COM")) return false;
    rest.remove_prefix(3);
    if (rest.ends_with(':')) rest.remove_suffix(1);
    return all_digits(rest);
}

std::string DropFileLines::quoted(int line) const {
    constexpr std::size_t kMostShown = 40;
    const std::string_view written = text(line);
    if (written.size() <= kMostShown) return "\"" + host::shown_text(written) + "\"";
    // Cut before shown_text, so the limit counts the file's own bytes and no spelt-out byte is
    // split.
    return "\"" + host::shown_text(written.substr(0, kMostShown)) + "\"...";
}

DropFileError DropFileLines::refusal(int line, const std::string& problem) const {
    return DropFileError(path_ + ", line " + std::to_string(line) + ": " + problem);
}

}  // namespace door
