#include "review/mime_encodings.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <vector>

namespace review {

namespace {

constexpr std::size_t kMostColumns = 78;         // RFC 5322's limit for a line of a field
constexpr std::size_t kMostEncodedColumns = 76;  // RFC 2045's for encoded body lines
constexpr std::size_t kLongestPlainWord = 60;    // longer words are encoded, so lines can fold
constexpr std::size_t kLongestEncodedWord = 75;  // RFC 2047
constexpr std::string_view kWordStart = "=?UTF-8?Q?";
constexpr std::string_view kWordEnd = "?=";
constexpr char kHex[] = "0123456789ABCDEF";

std::string escaped(std::uint8_t byte, char mark) {
    return {mark, kHex[byte >> 4], kHex[byte & 0x0F]};
}

bool printable_ascii(char c) {
    return c >= 0x20 && c < 0x7F;
}

// A field's value, token by token, each after one blank, folded before a token that would not
// fit.
class FieldLine {
  public:
    explicit FieldLine(std::string_view field)
        : out_(std::string(field) + ":"), column_(field.size() + 1) {}

    // What a token after the next blank may take and still end on this line.
    std::size_t room() const { return column_ + 1 < kMostColumns ? kMostColumns - column_ - 1 : 0; }

    void token(std::string_view text) {
        if (text.size() > room()) {
            out_ += '\n';
            column_ = 0;
        }
        out_ += ' ';
        out_ += text;
        column_ += 1 + text.size();
    }

    std::string take() {
        out_ += '\n';
        return std::move(out_);
    }

  private:
    std::string out_;
    std::size_t column_;
};

bool plain_word(std::string_view word) {
    if (word.empty() || word.size() > kLongestPlainWord) return false;
    if (word.find("=?") != std::string_view::npos || word.find("?=") != std::string_view::npos)
        return false;
    for (const char c : word)
        if (!printable_ascii(c) || c == ' ') return false;
    return true;
}

// A character's bytes in an encoded word; only RFC 2047's safest characters stand for
// themselves.
std::string q_piece(std::string_view character) {
    std::string piece;
    for (const char c : character) {
        const auto byte = static_cast<std::uint8_t>(c);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            std::string_view("!*+-/").find(c) != std::string_view::npos) {
            piece += c;
        } else if (c == ' ') {
            piece += '_';
        } else {
            piece += escaped(byte, '=');
        }
    }
    return piece;
}

// The length of the UTF-8 character at the start: its lead byte and the continuation bytes after
// it (at most three), so no encoded word splits a character.
std::size_t character_length(std::string_view text) {
    std::size_t length = 1;
    while (length < text.size() && length < 4 &&
           (static_cast<std::uint8_t>(text[length]) & 0xC0) == 0x80)
        ++length;
    return length;
}

void encoded_words(FieldLine& line, std::string_view text) {
    constexpr std::size_t kFrame = kWordStart.size() + kWordEnd.size();
    constexpr std::size_t kLongestPiece = 12;  // four bytes, each =XX
    while (!text.empty()) {
        std::size_t room = line.room() > kFrame ? line.room() - kFrame : 0;
        if (room < kLongestPiece) room = kMostColumns - 1 - kFrame;  // the word starts a new line
        room = std::min(room, kLongestEncodedWord - kFrame);
        std::string payload;
        while (!text.empty()) {
            const std::size_t length = character_length(text);
            const std::string piece = q_piece(text.substr(0, length));
            if (payload.size() + piece.size() > room) break;
            payload += piece;
            text.remove_prefix(length);
        }
        line.token(std::string(kWordStart) + payload + std::string(kWordEnd));
    }
}

bool attribute_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           std::string_view("!#$&+-.^_`|~").find(c) != std::string_view::npos;
}

}  // namespace

std::string base64_lines(std::string_view bytes) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve(bytes.size() * 4 / 3 + bytes.size() / 57 + 4);
    std::size_t column = 0;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        if (column == kMostEncodedColumns) {
            out += '\n';
            column = 0;
        }
        const std::size_t count = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t group = 0;
        for (std::size_t k = 0; k < 3; ++k) {
            group <<= 8;
            if (k < count) group |= static_cast<std::uint8_t>(bytes[i + k]);
        }
        for (std::size_t k = 0; k < 4; ++k)
            out += k <= count ? kAlphabet[(group >> (18 - 6 * k)) & 0x3F] : '=';
        column += 4;
    }
    return out;
}

std::string quoted_printable(std::string_view text) {
    // With the soft break's "=" a line takes 76 columns at most.
    constexpr std::size_t kMostBeforeBreak = kMostEncodedColumns - 1;
    std::string out;
    std::size_t column = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const auto byte = static_cast<std::uint8_t>(c);
        if (c == '\n') {
            out += '\n';
            column = 0;
            continue;
        }
        const bool ends_line = i + 1 == text.size() || text[i + 1] == '\n';
        std::string piece;
        if ((c == ' ' && !ends_line) || (c > ' ' && c < 0x7F && c != '=')) {
            piece = c;
        } else {
            piece = escaped(byte, '=');
        }
        if (column + piece.size() > kMostBeforeBreak) {
            out += "=\n";
            column = 0;
        }
        if (column == 0 && (c == '.' || (c == 'F' && text.substr(i).starts_with("From "))))
            piece = escaped(byte, '=');
        out += piece;
        column += piece.size();
    }
    return out;
}

std::string unstructured_field(std::string_view field, std::string_view utf8_value) {
    // Words up to the first that is not plain stay as they are; from there on the rest, blanks
    // and all, is encoded, so the decoded text is the value exactly (blanks between encoded
    // words are dropped by a reader, a blank between a word and an encoded word is kept).
    std::vector<std::string_view> plain;
    std::string_view rest = utf8_value;
    while (!rest.empty()) {
        const std::size_t blank = rest.find(' ');
        const std::string_view word = rest.substr(0, blank);
        if (!plain_word(word)) break;
        // A blank at the very end goes in the encoded rest, with the word before it.
        if (blank + 1 == rest.size()) break;
        plain.push_back(word);
        rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
    }
    FieldLine line(field);
    for (const std::string_view word : plain)
        line.token(word);
    encoded_words(line, rest);
    return line.take();
}

std::string attachment_disposition(std::string_view utf8_file_name) {
    FieldLine line("Content-Disposition");
    line.token("attachment;");
    bool quotable = utf8_file_name.size() + 11 <= kMostColumns - 1;
    for (const char c : utf8_file_name)
        if (!printable_ascii(c) || c == '"' || c == '\\') quotable = false;
    if (quotable) {
        line.token("filename=\"" + std::string(utf8_file_name) + "\"");
        return line.take();
    }
    std::string encoded;
    for (const char c : utf8_file_name)
        encoded +=
            attribute_char(c) ? std::string(1, c) : escaped(static_cast<std::uint8_t>(c), '%');
    const std::string whole = "filename*=UTF-8''" + encoded;
    if (whole.size() <= kMostColumns - 1) {
        line.token(whole);
        return line.take();
    }
    // RFC 2231 continuations: pieces that end on whole escapes, the charset on the first.
    constexpr std::size_t kPiece = 48;
    std::size_t at = 0;
    for (int number = 0; at < encoded.size(); ++number) {
        std::size_t length = std::min(kPiece, encoded.size() - at);
        if (const std::size_t percent = encoded.rfind('%', at + length - 1);
            percent != std::string::npos && percent >= at && percent + 3 > at + length)
            length = percent - at;
        const std::string value = encoded.substr(at, length);
        at += length;
        line.token("filename*" + std::to_string(number) + "*=" + (number == 0 ? "UTF-8''" : "") +
                   value + (at < encoded.size() ? ";" : ""));
    }
    return line.take();
}

namespace {

// Not strftime: the names must be English whatever the reader's locale.
constexpr std::array<const char*, 7> kDays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::tm utc_of(std::int64_t seconds) {
    const auto moment = static_cast<std::time_t>(seconds);
    std::tm utc{};
    ::gmtime_r(&moment, &utc);
    return utc;
}

}  // namespace

std::string mail_date(std::int64_t seconds) {
    const std::tm utc = utc_of(seconds);
    char text[64];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d +0000", kDays[utc.tm_wday],
                  utc.tm_mday, kMonths[utc.tm_mon], utc.tm_year + 1900, utc.tm_hour, utc.tm_min,
                  utc.tm_sec);
    return text;
}

std::string mbox_date(std::int64_t seconds) {
    const std::tm utc = utc_of(seconds);
    char text[64];
    std::snprintf(text, sizeof text, "%s %s %2d %02d:%02d:%02d %04d", kDays[utc.tm_wday],
                  kMonths[utc.tm_mon], utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                  utc.tm_year + 1900);
    return text;
}

}  // namespace review
