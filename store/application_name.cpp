/*
 * Writes the facts of a run into a file name and parses such a name back into them. For writing,
 * stem joins time, node, process and handle with underscores, and writing_name or filed_name adds
 * what follows. Parsing peels the name from the outside in: the suffix, the ending after the first
 * dot, then the stem. Info after a colon is a separate layer that split_stored_name takes off
 * first, because the parser expects the suffix at the very end. No state is kept between calls.
 */
#include "store/application_name.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstdio>

namespace store {

namespace {

constexpr std::size_t kMostHandleLetters = 8;
constexpr std::string_view kNoName = "NONAME";
constexpr std::string_view kSuffix = ".APP";
constexpr std::string_view kNodeTag = "node";
constexpr std::string_view kProcessTag = "pid";
constexpr std::string_view kErrorWord = "error";
constexpr char kInfoSeparator = ':';
constexpr std::string_view kFlagsInfo = "2,";

struct WordOf {
    RunEnding how;
    std::string_view word;
};

// Searched in both directions, so each ending needs one row and each word must be unique. Names
// already on disk hold these words: after a word is changed, parse_application_name no longer
// accepts the names filed with the old one.
constexpr std::array<WordOf, 9> kWords{{
    {RunEnding::complete, "complete"},
    {RunEnding::break_key, "break"},
    {RunEnding::refused_role, "refused-role"},
    {RunEnding::hang_up, "hang-up"},
    {RunEnding::idle, "idle"},
    {RunEnding::time_up, "time-up"},
    {RunEnding::terminated, "terminated"},
    {RunEnding::error, kErrorWord},
    {RunEnding::killed, "killed"},
}};

// Plain comparisons keep the answer independent of the locale, and bytes above 0x7F, which may be
// negative as char, simply fail them.
bool is_letter_or_digit(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// A whole number of decimal digits only, no sign, no leading blanks.
template <typename Number>
std::optional<Number> digits_value(std::string_view text) {
    // Eighteen digits always fit in 64 bits. For a narrower type from_chars reports the overflow,
    // so 3000000000 read as an int gives nullopt.
    if (text.empty() || text.size() > 18) return std::nullopt;
    // Needed because from_chars would itself take a leading minus sign for a signed type.
    for (const char c : text)
        if (c < '0' || c > '9') return std::nullopt;
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// "20261225T210543Z"
std::string compact_utc(std::int64_t seconds) {
    using namespace std::chrono;
    const sys_seconds moment{std::chrono::seconds{seconds}};
    // floor rounds towards the past, which keeps the time of day from going negative before 1970:
    // -1 gives 1969-12-31 and 23:59:59.
    const sys_days day = floor<days>(moment);
    const year_month_day date{day};
    const hh_mm_ss time{moment - day};
    std::array<char, 32> text{};
    // Zero padding makes the text 16 characters for years 0 to 9999, so names sort by time and
    // parse_compact_utc can cut at fixed positions.
    std::snprintf(text.data(), text.size(),
                  "%04d%02u%02u"
                  "T%02d%02d%02dZ",
                  static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()), static_cast<int>(time.hours().count()),
                  static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    return text.data();
}

std::optional<std::int64_t> parse_compact_utc(std::string_view text) {
    using namespace std::chrono;
    if (text.size() != 16 || text[8] != 'T' || text[15] != 'Z') return std::nullopt;
    const auto y = digits_value<int>(text.substr(0, 4));
    const auto mo = digits_value<unsigned>(text.substr(4, 2));
    const auto d = digits_value<unsigned>(text.substr(6, 2));
    const auto h = digits_value<int>(text.substr(9, 2));
    const auto mi = digits_value<int>(text.substr(11, 2));
    const auto s = digits_value<int>(text.substr(13, 2));
    if (!y || !mo || !d || !h || !mi || !s) return std::nullopt;
    // ok() refuses a day its month lacks, such as 20260230; the time of day needs its own limits,
    // and a leap second's 60 is refused.
    const year_month_day date{year{*y}, month{*mo}, day{*d}};
    if (!date.ok() || *h > 23 || *mi > 59 || *s > 59) return std::nullopt;
    const sys_seconds moment = sys_days{date} + hours{*h} + minutes{*mi} + std::chrono::seconds{*s};
    return moment.time_since_epoch().count();
}

// The handle must already be as reduced_handle gives it: an underscore, dash or dot in it would be
// taken for a separator when the name is read back.
std::string stem(const ApplicationName& name) {
    std::string text = compact_utc(name.received);
    text += '_';
    text += kNodeTag;
    text += std::to_string(name.node);
    text += '_';
    text += kProcessTag;
    text += std::to_string(name.process);
    text += '_';
    text += name.handle;
    if (name.sequence > 0) text += "-" + std::to_string(name.sequence);
    return text;
}

std::optional<Ended> parse_ended(std::string_view word) {
    // "error-61" gives the number 61; "error-0" and "error-256" are refused. substr stops at the
    // end of a shorter word, so that word just compares unequal.
    if (word.substr(0, kErrorWord.size() + 1) == std::string(kErrorWord) + "-") {
        const auto number = digits_value<int>(word.substr(kErrorWord.size() + 1));
        if (!number || *number < 1 || *number > 255) return std::nullopt;
        return Ended{RunEnding::error, *number};
    }
    const auto how = ending_of_word(word);
    // A bare "error" is in the table, but ended_text always adds a number to it, so without one
    // the name is foreign.
    if (!how || *how == RunEnding::error) return std::nullopt;
    return Ended{*how, 0};
}

std::optional<ApplicationName> parse_stem(std::string_view text) {
    ApplicationName name;
    // Cuts the next part off the front of text. With no underscore left it takes the remainder and
    // leaves text empty, so later parts come out empty and fail the tag checks.
    auto field = [&text]() {
        const auto end = text.find('_');
        const std::string_view part = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        return part;
    };
    const std::string_view time = field();
    const std::string_view node = field();
    const std::string_view process = field();
    // For "20261225T210543Z_node3_pid12345_SKYWALKR-2" three cuts leave "SKYWALKR-2"; one more
    // underscore there means a foreign name.
    std::string_view handle = text;
    if (handle.find('_') != std::string_view::npos) return std::nullopt;
    const auto received = parse_compact_utc(time);
    if (!received || node.substr(0, kNodeTag.size()) != kNodeTag ||
        process.substr(0, kProcessTag.size()) != kProcessTag) {
        return std::nullopt;
    }
    const auto node_number = digits_value<int>(node.substr(kNodeTag.size()));
    const auto process_number = digits_value<std::int64_t>(process.substr(kProcessTag.size()));
    if (!node_number || !process_number) return std::nullopt;
    // "SKYWALKR-2" splits into the handle and sequence 2. Zero is refused because stem leaves the
    // sequence out then.
    if (const auto dash = handle.find('-'); dash != std::string_view::npos) {
        const auto sequence = digits_value<int>(handle.substr(dash + 1));
        if (!sequence || *sequence < 1) return std::nullopt;
        name.sequence = *sequence;
        handle = handle.substr(0, dash);
    }
    if (handle.empty() || handle.size() > kMostHandleLetters) return std::nullopt;
    for (const char c : handle)
        if (!is_letter_or_digit(c)) return std::nullopt;
    name.received = *received;
    name.node = *node_number;
    name.process = *process_number;
    name.handle = std::string(handle);
    return name;
}

}  // namespace

std::string_view ending_word(RunEnding how) {
    for (const WordOf& entry : kWords)
        if (entry.how == how) return entry.word;
    return {};
}

std::optional<RunEnding> ending_of_word(std::string_view word) {
    for (const WordOf& entry : kWords)
        if (entry.word == word) return entry.how;
    return std::nullopt;
}

std::string reduced_handle(std::string_view handle_answer) {
    std::string handle;
    for (const char c : handle_answer) {
        // The limit counts kept characters, not typed ones: "Luke Skywalker" gives "LUKESKYW".
        if (handle.size() == kMostHandleLetters) break;
        if (is_letter_or_digit(c)) handle += upper(c);
    }
    return handle.empty() ? std::string(kNoName) : handle;
}

std::string ended_text(Ended ended) {
    std::string text(ending_word(ended.how));
    if (ended.how == RunEnding::error) text += "-" + std::to_string(ended.error_number);
    return text;
}

std::string writing_name(const ApplicationName& name) {
    return stem(name) + std::string(kSuffix);
}

std::string filed_name(const ApplicationName& name, Ended ended) {
    return stem(name) + "." + ended_text(ended) + std::string(kSuffix);
}

std::optional<ParsedName> parse_application_name(std::string_view file_name) {
    // The length test refuses a bare ".APP" and keeps the subtraction below from wrapping around.
    if (file_name.size() <= kSuffix.size() ||
        file_name.substr(file_name.size() - kSuffix.size()) != kSuffix) {
        return std::nullopt;
    }
    std::string_view text = file_name.substr(0, file_name.size() - kSuffix.size());
    ParsedName parsed;
    // A stem holds no dot, so the first one starts the ending, and everything after it must be one
    // known ending: "complete.old" refuses the whole name.
    if (const auto dot = text.find('.'); dot != std::string_view::npos) {
        parsed.ended = parse_ended(text.substr(dot + 1));
        if (!parsed.ended) return std::nullopt;
        text = text.substr(0, dot);
    }
    const auto name = parse_stem(text);
    if (!name) return std::nullopt;
    parsed.name = *name;
    return parsed;
}

bool StoredName::seen() const {
    return flags.find(kSeenFlag) != std::string::npos;
}

StoredName split_stored_name(std::string_view name) {
    const std::size_t separator = name.find(kInfoSeparator);
    // Without a colon, separator is npos and substr takes the whole name.
    StoredName stored{std::string(name.substr(0, separator)), ""};
    if (separator == std::string_view::npos) return stored;
    const std::string_view info = name.substr(separator + 1);
    // "X.APP:2,RS" gives the flags "RS"; "X.APP:1,S" still loses its info but gives no flags, so
    // it counts as unseen.
    if (info.starts_with(kFlagsInfo)) stored.flags = std::string(info.substr(kFlagsInfo.size()));
    return stored;
}

std::string name_with_flag(const StoredName& name, char flag) {
    std::string flags = name.flags + flag;
    // unique drops only neighbouring repeats, so sorting comes first: adding S to "RS" gives
    // "RSS", then "RS" again.
    std::sort(flags.begin(), flags.end());
    flags.erase(std::unique(flags.begin(), flags.end()), flags.end());
    return name.filed + kInfoSeparator + std::string(kFlagsInfo) + flags;
}

std::string iso_8601_utc(std::int64_t seconds) {
    // The cuts below rely on the fixed width of the compact form and skip its own T at position 8.
    const std::string compact = compact_utc(seconds);
    // 20261225T210543Z -> 2026-12-25T21:05:43Z
    return compact.substr(0, 4) + "-" + compact.substr(4, 2) + "-" + compact.substr(6, 2) + "T" +
           compact.substr(9, 2) + ":" + compact.substr(11, 2) + ":" + compact.substr(13, 2) + "Z";
}

}  // namespace store
