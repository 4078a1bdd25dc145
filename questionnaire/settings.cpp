/*
 * Turns the text of an ini file into a Settings record. The inih parser pulls lines through
 * read_line and passes each value to on_value; both work on one Reader, whose line count lets an
 * error name its place. The kKeys table supplies the defaults, the check for each value and the
 * wording of a refusal. The first problem in the text becomes a SettingsError, and only a parse
 * without one returns settings.
 */
#include "questionnaire/settings.hpp"

#include <ini.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <set>

#include "host/shown_text.hpp"

namespace questionnaire {

namespace {

// The state shared by the two parser callbacks. A line number of 0 in problem_line or unread_line
// means no such problem so far. The settings start out with the defaults, so keys the text leaves
// out keep them.
struct Reader {
    std::string_view rest;  // the text not yet handed to the parser
    int line = 0;           // the line being parsed
    Settings settings;
    int problem_line = 0;  // the first value refused, and why
    std::string problem;
    int unread_line = 0;  // a line the parser could not be given as it is, and why
    std::string unread;
    std::set<std::string> seen;
};

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

bool is_one_of(char c, const char* set) {
    // strchr also finds the terminating NUL of the set, so a NUL character has to be ruled out
    // first.
    return c != '\0' && std::strchr(set, c) != nullptr;
}

// A line longer than the parser takes, as the parser would read it, if that fits in capacity
// bytes: a comment or a blank line is nothing, and an inline comment is cut off. Leading blanks
// shrink to one, which is all the parser looks at (they make a continuation line).
std::optional<std::string> shortened(std::string_view line, std::size_t capacity) {
    while (!line.empty() && (line.back() == '\n' || is_blank(line.back())))
        line.remove_suffix(1);
    std::size_t start = 0;
    while (start < line.size() && is_blank(line[start]))
        ++start;
    // An empty line is returned rather than nothing, so that the parser's line count stays in step
    // with the reader's.
    if (start == line.size() || is_one_of(line[start], INI_START_COMMENT_PREFIXES)) return "\n";
    std::string_view content = line.substr(start);
#if INI_ALLOW_INLINE_COMMENTS
    // A comment mark counts only after a blank: with ; as the mark, "a;b" stays whole and "a ;b"
    // is cut to "a". The search can start at 1 because the first character has no blank before it
    // in the content.
    for (std::size_t i = 1; i < content.size(); ++i) {
        if (is_one_of(content[i], INI_INLINE_COMMENT_PREFIXES) && is_blank(content[i - 1])) {
            content = content.substr(0, i);
            break;
        }
    }
#endif
    while (!content.empty() && is_blank(content.back()))
        content.remove_suffix(1);
    std::string out = start > 0 ? " " : "";
    out.append(content);
    out += '\n';
    // The newline is part of the size, which is why the refusal in read_line speaks of capacity -
    // 1 characters.
    if (out.size() > capacity) return std::nullopt;
    return out;
}

// Hands the parser one line of the text at a time, counting them, so a refused value knows its
// line. A line is never split: one too long for the parser's buffer is shortened or refused.
char* read_line(char* buffer, int size, void* stream) {
    auto& reader = *static_cast<Reader*>(stream);
    // A null return means end of input to the parser. Once a line could not be given, each further
    // call ends here too, so nothing after that line is read.
    if (reader.rest.empty() || reader.unread_line != 0 || size < 2) return nullptr;
    const std::size_t end = reader.rest.find('\n');
    std::string_view line = reader.rest.substr(0, end == std::string_view::npos ? end : end + 1);
    // The whole line is taken off before it is edited, so dropping a byte order mark or shortening
    // the line cannot disturb where the next one starts.
    reader.rest.remove_prefix(line.size());
    ++reader.line;
    if (reader.line == 1 && line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
    // The parser works on C strings, so a NUL would hide the rest of the line from it without an
    // error.
    if (line.find('\0') != std::string_view::npos) {
        reader.unread_line = reader.line;
        reader.unread = "holds a NUL byte";
        return nullptr;
    }
    const auto capacity = static_cast<std::size_t>(size - 1);
    // Owns the shortened text that `line` then points into, so it must live until the copy below.
    std::string whole;
    if (line.size() > capacity) {
        const std::optional<std::string> fitted = shortened(line, capacity);
        if (!fitted) {
            reader.unread_line = reader.line;
            reader.unread = "longer than " + std::to_string(capacity - 1) +
                            " characters (not counting a comment)";
            return nullptr;
        }
        whole = *fitted;
        line = whole;
    }
    std::memcpy(buffer, line.data(), line.size());
    // The line is at most size - 1 bytes by now, which leaves room for this terminator.
    buffer[line.size()] = '\0';
    return buffer;
}

std::string lower(std::string_view text) {
    std::string out(text);
    // The lambda takes an unsigned char because tolower is not defined for negative values, which
    // bytes above 0x7F would be where char is signed.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// The digits of a dial-up number, which may be grouped with blanks, dots, dashes or brackets.
bool take_dial_up(std::string& number, std::string_view value) {
    // Digits are collected apart, so a refused value leaves the setting as it was. "(313)
    // 555-0162" is stored as "3135550162".
    std::string digits;
    for (char c : value) {
        if (c >= '0' && c <= '9') {
            digits += c;
        } else if (std::strchr(" .-()", c) == nullptr) {
            return false;
        }
    }
    // A leading 1, as in "1-313-555-0162", makes eleven digits and is refused.
    if (digits.size() != 10) return false;
    number = digits;
    return true;
}

// Account and password are shown on one line of the closing screen.
bool take_printable_word(std::string& word, std::string_view value) {
    // Bytes above 0x7E are refused whether char is signed or not: as negative numbers they fail
    // the first comparison, as large ones the second.
    if (value.empty() || value.size() > 24 ||
        !std::all_of(value.begin(), value.end(), [](char c) { return c > 0x20 && c < 0x7F; }))
        return false;
    word = value;
    return true;
}

bool take_charset(Charset& charset, std::string_view value) {
    const std::string v = lower(value);
    if (v == "auto") {
        charset = Charset::automatic;
    } else if (v == "cp437") {
        charset = Charset::code_page;
    } else if (v == "utf-8" || v == "utf8") {
        charset = Charset::utf8;
    } else {
        return false;
    }
    return true;
}

bool take_yes_or_no(bool& flag, std::string_view value) {
    const std::string v = lower(value);
    // Letter case does not matter, but other spellings such as "true" or "1" are refused.
    if (v != "yes" && v != "no") return false;
    flag = v == "yes";
    return true;
}

bool take_seconds(std::optional<int>& seconds, std::string_view value) {
    int number = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    // The whole value must be the number, so "600s" fails because parsing stops before its end. A
    // number too large for an int comes back as an error, and "-1" parses but is below 0.
    if (value.empty() || error != std::errc{} || end != value.data() + value.size() || number < 0 ||
        number > 86400)
        return false;
    // A value of 0 is stored as a set value, which differs from leaving the key out.
    seconds = number;
    return true;
}

bool take_text(std::optional<std::string>& text, std::string_view value) {
    // An empty value is refused and does not count as leaving the key unset. Whether the folder or
    // command exists is not looked at here.
    if (value.empty()) return false;
    text = value;
    return true;
}

constexpr std::string_view kDialUpRefusal =
    "must be a dial-up number of 10 digits, such as 313.555.0162";
// The limit of 24 is also written in take_printable_word, so the two must change together.
constexpr std::string_view kWordRefusal = "must be 1 to 24 printable characters without blanks";

// Every key the file may set, in the order the documentation lists them.
constexpr std::array<SettingKey, 9> kKeys{{
    {"boards",
     "velvet_static",
     "313.555.0162",
     {},
     kDialUpRefusal,
     [](Settings& s, std::string_view v) { return take_dial_up(s.velvet_static_number, v); }},
    {"boards",
     "copper_catacomb",
     "714.555.0138",
     {},
     kDialUpRefusal,
     [](Settings& s, std::string_view v) { return take_dial_up(s.copper_catacomb_number, v); }},
    {"upload",
     "account",
     "ALDORAN",
     {},
     kWordRefusal,
     [](Settings& s, std::string_view v) { return take_printable_word(s.account, v); }},
    {"upload",
     "password",
     "BRAMBLE",
     {},
     kWordRefusal,
     [](Settings& s, std::string_view v) { return take_printable_word(s.password, v); }},
    {"display",
     "charset",
     "auto",
     {},
     "must be auto, cp437 or utf-8",
     [](Settings& s, std::string_view v) { return take_charset(s.charset, v); }},
    {"door",
     "telnet",
     "yes",
     {},
     "must be yes or no",
     [](Settings& s, std::string_view v) { return take_yes_or_no(s.telnet, v); }},
    {"door",
     "idle_seconds",
     {},
     "600 on a socket, 0 on a terminal",
     "must be a whole number of seconds from 0 to 86400",
     [](Settings& s, std::string_view v) { return take_seconds(s.idle_seconds, v); }},
    {"applications",
     "folder",
     {},
     "applications for a door, none otherwise",
     "must name a folder",
     [](Settings& s, std::string_view v) { return take_text(s.applications_folder, v); }},
    {"applications",
     "deliver",
     {},
     "none",
     "must be a command",
     [](Settings& s, std::string_view v) { return take_text(s.deliver, v); }},
}};

// Looks the key up and lets its table entry check and store the value; nothing returned means it
// was taken. Section and name must already be in lower case, as the table has them.
std::optional<std::string> take(Settings& s, const std::string& section, const std::string& name,
                                std::string_view value) {
    bool known_section = false;
    for (const SettingKey& key : kKeys) {
        if (key.section != section) continue;
        // Several rows share a section, so the search goes on after a name that differs. The flag
        // later tells an unknown section from an unknown name in a known one.
        known_section = true;
        if (key.name != name) continue;
        if (key.take(s, value)) return std::nullopt;
        // The name equals one from the table here, so it needs no shown_text, unlike the file's
        // own words below. The result reads like "telnet must be yes or no".
        return name + " " + std::string(key.refusal);
    }
    if (!known_section) return "unknown section [" + host::shown_text(section) + "]";
    return "unknown setting " + host::shown_text(name) + " in [" + host::shown_text(section) + "]";
}

// inih's handler contract: 1 accepts the value, 0 marks the line as an error.
int on_value(void* user, const char* section, const char* name, const char* value) {
    auto& reader = *static_cast<Reader*>(user);
    const std::string s = lower(section);
    const std::string n = lower(name);
    std::optional<std::string> problem;
    // The key is recorded before its value is checked, so a second mention is refused even when
    // the first was bad. If the parser is built with multi-line entries, it reports a continuation
    // line under the same name, and that is refused here as well.
    if (!reader.seen.insert(s + "." + n).second) {
        problem = host::shown_text(n) + " is set twice in [" + host::shown_text(s) + "]";
    } else {
        problem = take(reader.settings, s, n, value);
    }
    if (!problem) return 1;
    // The parser may carry on after an error, so only the first refusal is kept.
    if (reader.problem_line == 0) {
        reader.problem_line = reader.line;
        reader.problem = std::move(*problem);
    }
    return 0;
}

}  // namespace

Settings::Settings() {
    // Every default is a value its own key takes.
    for (const SettingKey& key : kKeys)
        if (!key.default_value.empty()) key.take(*this, key.default_value);
}

std::span<const SettingKey> setting_keys() {
    return kKeys;
}

Settings load_settings_from_text(std::string_view text, const std::string& name) {
    Reader reader;
    reader.rest = text;
    // The same Reader goes in twice, as the stream for read_line and as the user data for
    // on_value.
    const int result = ini_parse_stream(read_line, &reader, on_value, &reader);
    if (result == -2) throw SettingsError(name + ": cannot be read: out of memory");
    // The parser stops at a line it could not be given, so any error it found comes first.
    int line = result;
    std::string problem;
    if (result > 0) {
        problem = result == reader.problem_line ? reader.problem
                                                : "not a setting (name = value) or a [section]";
    } else if (reader.unread_line != 0) {
        line = reader.unread_line;
        problem = reader.unread;
    } else {
        return reader.settings;
    }
    throw SettingsError(name + ", line " + std::to_string(line) + ": " + problem);
}

Settings load_settings(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr) {
        // Only a file that does not exist means defaults. Other failures to open it, such as
        // missing permission, are reported.
        if (errno == ENOENT) return Settings{};
        throw SettingsError(path + ": cannot be read: " + std::strerror(errno));
    }
    std::string text;
    char block[4096];
    std::size_t got = 0;
    // fread returns 0 both at the end and on an error, so ferror has to tell them apart
    // afterwards.
    while ((got = std::fread(block, 1, sizeof block, file)) > 0)
        text.append(block, got);
    const bool failed = std::ferror(file) != 0;
    // Saved at once, because fclose may change errno before the message is made.
    const int error = errno;
    std::fclose(file);
    if (failed) throw SettingsError(path + ": cannot be read: " + std::strerror(error));
    return load_settings_from_text(text, path);
}

// Relies on the ten digits that take_dial_up guarantees: "3135550162" becomes "313.555.0162". The
// last group takes whatever is left after six digits, and with fewer than six substr throws.
std::string dial_up_form(std::string_view digits) {
    return std::string(digits.substr(0, 3)) + "." + std::string(digits.substr(3, 3)) + "." +
           std::string(digits.substr(6));
}

}  // namespace questionnaire
