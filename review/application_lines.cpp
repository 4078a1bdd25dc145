/*
 * Cuts an application's bytes into lines at CR LF and reads the role from the one line that names
 * it. A place or role that can't be had comes back as nullopt.
 */
#include "review/application_lines.hpp"

namespace review {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

}  // namespace

std::optional<std::string_view> ApplicationLines::line(int number) const {
    // Place 0 has to stop here: it would pass the size test, and 0 - 1 would then wrap to a huge
    // index.
    if (number < 1 || static_cast<std::size_t>(number) > lines.size()) return std::nullopt;
    return lines[static_cast<std::size_t>(number) - 1];
}

std::optional<questionnaire::Role> ApplicationLines::role() const {
    const auto text = line(questionnaire::kRoleLine);
    if (!text) return std::nullopt;
    return role_of_line(*text);
}

ApplicationLines split_application(std::string_view bytes) {
    ApplicationLines read;
    // "a\r\nb" gives "a" and "b" with last_line_cut set; "a\r\n" gives only "a", with no empty
    // line after it.
    while (!bytes.empty()) {
        const std::size_t end = bytes.find(kLineEnd);
        if (end == std::string_view::npos) {
            read.lines.emplace_back(bytes);
            read.last_line_cut = true;
            break;
        }
        read.lines.emplace_back(bytes.substr(0, end));
        bytes.remove_prefix(end + kLineEnd.size());
    }
    return read;
}

std::optional<questionnaire::Role> role_of_line(std::string_view line) {
    // A number as the file prints it: a blank for its sign, the digit, a blank after it.
    if (line.size() != 3 || line[0] != ' ' || line[2] != ' ') return std::nullopt;
    if (line[1] < '0' || line[1] > '9') return std::nullopt;
    return questionnaire::role_of_number(line[1] - '0');
}

}  // namespace review
