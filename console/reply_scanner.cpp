#include "console/reply_scanner.hpp"

#include <algorithm>
#include <cstdint>

#include "console/decimal_conversion.hpp"
#include "console/error_messages.hpp"

namespace console {

namespace {

bool is_item_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}

bool is_number_blank(char c) {
    return is_item_blank(c) || c == '\r';
}

bool is_decimal_digit(char c) {
    return c >= '0' && c <= '9';
}

bool is_suffix(char c) {
    return c == '!' || c == '#' || c == '%' || c == '&';
}

// The value of c as a digit of the radix, or -1.
int radix_digit(char c, int radix) {
    int value = -1;
    if (c >= '0' && c <= '9') {
        value = c - '0';
    } else if (c >= 'A' && c <= 'F') {
        value = c - 'A' + 10;
    } else if (c >= 'a' && c <= 'f') {
        value = c - 'a' + 10;
    }
    return value < radix ? value : -1;
}

// Reading position in a reply. peek() is only asked when not at_end().
class ReplyCursor {
  public:
    explicit ReplyCursor(std::string_view reply) : rest_(reply) {}

    bool at_end() const { return rest_.empty(); }
    bool next_is(char c) const { return !rest_.empty() && rest_.front() == c; }
    char peek() const { return rest_.front(); }
    void advance() { rest_.remove_prefix(1); }

    void skip_item_blanks() {
        while (!at_end() && is_item_blank(peek())) {
            advance();
        }
    }
    void skip_number_blanks() {
        while (!at_end() && is_number_blank(peek())) {
            advance();
        }
    }

    // The bytes up to, not including, the first `stop` or the end.
    std::string_view take_until(char stop) {
        const std::string_view taken = rest_.substr(0, rest_.find(stop));
        rest_.remove_prefix(taken.size());
        return taken;
    }

  private:
    std::string_view rest_;
};

// What a typed number says about itself, for the suffix checks.
struct WrittenNumber {
    bool is_integer = false;
    // Its written value when an integer, held to a magnitude of at most 2^40: enough to tell
    // whether it lies in the signed 32-bit range.
    std::int64_t value = 0;
};

constexpr std::int64_t kMagnitudeCap = std::int64_t{1} << 40;

bool fits_16_bits(std::int64_t value) {
    return value >= -32768 && value <= 32767;
}

bool fits_32_bits(std::int64_t value) {
    return value >= -2147483648LL && value <= 2147483647LL;
}

struct TypedDecimal {
    bool negative = false;
    std::string mantissa;  // digits and the point, blanks left out
    int exponent = 0;      // held to -32767..32767
    bool has_digit = false;
    bool has_point = false;
    bool has_exponent = false;
};

// Number blanks are skipped after every part, so the cursor is left at the first byte that is
// neither a blank nor part of the number.
TypedDecimal read_decimal(ReplyCursor& cursor) {
    TypedDecimal number;
    cursor.skip_number_blanks();
    if (cursor.next_is('+') || cursor.next_is('-')) {
        number.negative = cursor.peek() == '-';
        cursor.advance();
        cursor.skip_number_blanks();
    }
    for (; !cursor.at_end(); cursor.skip_number_blanks()) {
        const char c = cursor.peek();
        if (is_decimal_digit(c)) {
            number.mantissa += c;
            number.has_digit = true;
        } else if (c == '.' && !number.has_point) {
            number.mantissa += c;
            number.has_point = true;
        } else if (c == '.') {
            // A second point ends the number; it is part of it only when no digit came before.
            if (number.has_digit) return number;
            cursor.advance();
            cursor.skip_number_blanks();
            return number;
        } else {
            break;
        }
        cursor.advance();
    }
    if (cursor.at_end()) return number;
    const char letter = cursor.peek();
    if (letter != 'E' && letter != 'e' && letter != 'D' && letter != 'd') return number;
    number.has_exponent = true;
    cursor.advance();
    cursor.skip_number_blanks();
    bool negative_exponent = false;
    if (cursor.next_is('+') || cursor.next_is('-')) {
        negative_exponent = cursor.peek() == '-';
        cursor.advance();
        cursor.skip_number_blanks();
    }
    int magnitude = 0;
    for (; !cursor.at_end() && is_decimal_digit(cursor.peek()); cursor.skip_number_blanks()) {
        magnitude = std::min(magnitude * 10 + (cursor.peek() - '0'), 32767);
        cursor.advance();
    }
    number.exponent = negative_exponent ? -magnitude : magnitude;
    return number;
}

WrittenNumber written_form(const TypedDecimal& number) {
    if (!number.has_digit || number.has_point || number.has_exponent) return {};
    std::int64_t magnitude = 0;
    for (const char c : number.mantissa) {
        magnitude = std::min(magnitude * 10 + (c - '0'), kMagnitudeCap);
    }
    return {true, number.negative ? -magnitude : magnitude};
}

struct TypedRadix {
    bool negative = false;
    std::uint64_t digits_value = 0;  // valid unless too_large
    bool too_large = false;          // the digits' value is 2^32 or more
};

TypedRadix read_radix(ReplyCursor& cursor) {
    cursor.advance();  // the '&'
    int radix = 8;
    if (cursor.next_is('H') || cursor.next_is('h')) {
        radix = 16;
        cursor.advance();
    } else if (cursor.next_is('O') || cursor.next_is('o')) {
        cursor.advance();
    }
    TypedRadix number;
    if (cursor.next_is('+') || cursor.next_is('-')) {
        number.negative = cursor.peek() == '-';
        cursor.advance();
    }
    // No digit at all reads as 0.
    for (; !cursor.at_end() && radix_digit(cursor.peek(), radix) >= 0; cursor.advance()) {
        if (number.too_large) continue;
        number.digits_value = number.digits_value * static_cast<std::uint64_t>(radix) +
                              static_cast<std::uint64_t>(radix_digit(cursor.peek(), radix));
        number.too_large = number.digits_value > 0xFFFF'FFFFULL;
    }
    return number;
}

WrittenNumber written_form(const TypedRadix& number) {
    if (number.too_large) return {true, kMagnitudeCap};
    const auto magnitude = static_cast<std::int64_t>(number.digits_value);
    return {true, number.negative ? -magnitude : magnitude};
}

// The value as read: the digits negated modulo 2^32 after a minus sign, taken as a signed 32-bit
// number, or as a signed 16-bit one when it is below 65536 and the suffix is not '&'.
std::int32_t value_as_read(const TypedRadix& number, char suffix) {
    auto bits = static_cast<std::uint32_t>(number.digits_value);
    if (number.negative) bits = 0U - bits;
    if (bits <= 0xFFFFU && suffix != '&') return static_cast<std::int16_t>(bits);
    return static_cast<std::int32_t>(bits);
}

// The check of the suffix, given the value it bears on: the value as read for '%' (the written
// value for a decimal number).
bool suffix_fits(char suffix, const WrittenNumber& written, std::int64_t value) {
    switch (suffix) {
        case '%':
            return written.is_integer && fits_32_bits(written.value) && fits_16_bits(value);
        case '&':
            return written.is_integer && fits_32_bits(written.value);
        default:
            return true;
    }
}

NumberReply refused(ErrorNumber error_number) {
    return {false, 0.0f, console::error_message(error_number)};
}

NumberReply accepted_or_overflow(std::optional<double> value) {
    const std::optional<float> single = value ? double_to_single(*value) : std::nullopt;
    if (!single) return refused(ErrorNumber::overflow);
    return {true, *single, {}};
}

// The reply is refused, without a failure text, unless only item blanks are left.
bool only_blanks_left(ReplyCursor& cursor) {
    cursor.skip_item_blanks();
    return cursor.at_end();
}

NumberReply scan_radix_reply(ReplyCursor& cursor) {
    const TypedRadix number = read_radix(cursor);
    char suffix = '\0';
    if (!cursor.at_end() && is_suffix(cursor.peek())) {
        suffix = cursor.peek();
        cursor.advance();
    }
    const std::int32_t value = value_as_read(number, suffix);
    if (!suffix_fits(suffix, written_form(number), value))
        return refused(ErrorNumber::type_mismatch);
    if (!only_blanks_left(cursor)) return {};
    if (number.too_large) return refused(ErrorNumber::overflow);
    return accepted_or_overflow(static_cast<double>(value));
}

NumberReply scan_decimal_reply(ReplyCursor& cursor) {
    const TypedDecimal number = read_decimal(cursor);
    const WrittenNumber written = written_form(number);
    if (!cursor.at_end() && is_suffix(cursor.peek())) {
        if (!suffix_fits(cursor.peek(), written, written.value))
            return refused(ErrorNumber::type_mismatch);
        cursor.advance();
    }
    if (!only_blanks_left(cursor)) return {};
    return accepted_or_overflow(
        decimal_to_double({number.negative, number.mantissa, number.exponent}));
}

}  // namespace

std::optional<std::string> scan_text_reply(std::string_view reply) {
    ReplyCursor cursor(reply);
    cursor.skip_item_blanks();
    std::string answer;
    if (cursor.next_is('"')) {
        cursor.advance();
        answer = cursor.take_until('"');
        if (!cursor.at_end()) cursor.advance();  // the closing double quote
    } else {
        answer = cursor.take_until(',');
        answer.erase(answer.find_last_not_of(' ') + 1);
    }
    if (!only_blanks_left(cursor)) return std::nullopt;
    return answer;
}

NumberReply scan_number_reply(std::string_view reply) {
    ReplyCursor cursor(reply);
    cursor.skip_item_blanks();
    return cursor.next_is('&') ? scan_radix_reply(cursor) : scan_decimal_reply(cursor);
}

}  // namespace console
