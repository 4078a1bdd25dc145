#include "questionnaire/settings.hpp"

#include <ini.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <set>

namespace questionnaire {

namespace {

struct Reader {
    std::FILE* file = nullptr;
    int line = 0;  // the line being parsed
    Settings settings;
    int problem_line = 0;  // the first value refused, and why
    std::string problem;
    std::set<std::string> seen;
};

// Hands the parser one line at a time, counting them, so a refused value knows its line.
char* read_line(char* text, int size, void* stream) {
    auto& reader = *static_cast<Reader*>(stream);
    char* line = std::fgets(text, size, reader.file);
    if (line != nullptr) ++reader.line;
    return line;
}

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// The digits of a dial-up number, which may be grouped with blanks, dots, dashes or brackets.
std::optional<std::string> dial_up_digits(std::string_view value) {
    std::string digits;
    for (char c : value) {
        if (c >= '0' && c <= '9') {
            digits += c;
        } else if (std::strchr(" .-()", c) == nullptr) {
            return std::nullopt;
        }
    }
    if (digits.size() != 10) return std::nullopt;
    return digits;
}

// Account and password are shown on one line of the closing screen.
bool printable_word(std::string_view value) {
    return !value.empty() && value.size() <= 24 &&
           std::all_of(value.begin(), value.end(), [](char c) { return c > 0x20 && c < 0x7F; });
}

std::optional<std::string> take(Settings& s, const std::string& section, const std::string& name,
                                const char* value) {
    const std::string key = section + "." + name;
    if (key == "boards.velvet_static" || key == "boards.copper_catacomb") {
        auto digits = dial_up_digits(value);
        if (!digits) return name + " must be a dial-up number of 10 digits, such as 313.555.0162";
        (key == "boards.velvet_static" ? s.velvet_static_number : s.copper_catacomb_number) =
            *digits;
        return std::nullopt;
    }
    if (key == "upload.account" || key == "upload.password") {
        if (!printable_word(value)) {
            return name + " must be 1 to 24 printable characters without blanks";
        }
        (key == "upload.account" ? s.account : s.password) = value;
        return std::nullopt;
    }
    if (key == "display.charset") {
        const std::string v = lower(value);
        if (v == "auto") {
            s.charset = Charset::automatic;
        } else if (v == "cp437") {
            s.charset = Charset::code_page;
        } else if (v == "utf-8" || v == "utf8") {
            s.charset = Charset::utf8;
        } else {
            return "charset must be auto, cp437 or utf-8";
        }
        return std::nullopt;
    }
    if (key == "door.telnet") {
        const std::string v = lower(value);
        if (v != "yes" && v != "no") return "telnet must be yes or no";
        s.telnet = v == "yes";
        return std::nullopt;
    }
    if (key == "door.idle_seconds") {
        const std::string_view v = value;
        int seconds = 0;
        const auto [end, error] = std::from_chars(v.data(), v.data() + v.size(), seconds);
        if (v.empty() || error != std::errc{} || end != v.data() + v.size() || seconds < 0 ||
            seconds > 86400) {
            return "idle_seconds must be a whole number of seconds from 0 to 86400";
        }
        s.idle_seconds = seconds;
        return std::nullopt;
    }
    if (section != "boards" && section != "upload" && section != "display" && section != "door") {
        return "unknown section [" + section + "]";
    }
    return "unknown setting " + name + " in [" + section + "]";
}

int on_value(void* user, const char* section, const char* name, const char* value) {
    auto& reader = *static_cast<Reader*>(user);
    const std::string s = lower(section);
    const std::string n = lower(name);
    std::optional<std::string> problem;
    if (!reader.seen.insert(s + "." + n).second) {
        problem = n + " is set twice in [" + s + "]";
    } else {
        problem = take(reader.settings, s, n, value);
    }
    if (!problem) return 1;
    if (reader.problem_line == 0) {
        reader.problem_line = reader.line;
        reader.problem = std::move(*problem);
    }
    return 0;
}

}  // namespace

Settings load_settings(const std::string& path) {
    Reader reader;
    reader.file = std::fopen(path.c_str(), "r");
    if (reader.file == nullptr) {
        if (errno == ENOENT) return Settings{};
        throw SettingsError(path + ": cannot be read: " + std::strerror(errno));
    }
    const int result = ini_parse_stream(read_line, &reader, on_value, &reader);
    std::fclose(reader.file);
    if (result == -2) throw SettingsError(path + ": cannot be read: out of memory");
    if (result > 0) {
        const std::string problem = result == reader.problem_line
                                        ? reader.problem
                                        : "not a setting (name = value) or a [section]";
        throw SettingsError(path + ", line " + std::to_string(result) + ": " + problem);
    }
    return reader.settings;
}

std::string dial_up_form(std::string_view digits) {
    return std::string(digits.substr(0, 3)) + "." + std::string(digits.substr(3, 3)) + "." +
           std::string(digits.substr(6));
}

}  // namespace questionnaire
