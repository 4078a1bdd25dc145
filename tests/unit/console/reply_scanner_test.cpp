/*
 * Checks how a typed reply is read as one text item or as one single-precision number, through
 * scan_text_reply and scan_number_reply. Fixed tables pair replies with the expected outcome: the
 * text tests compare directly, while the number tests pass each row to expect_scan, which checks
 * acceptance first and then the value bits or the failure text. A last test feeds random bytes to
 * both scanners and checks only general properties of the results. Failure messages print the
 * reply through shown, since control bytes would otherwise be unreadable.
 */
#include "console/reply_scanner.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>

namespace console {
namespace {

using namespace std::string_view_literals;

// A reply with its unprintable bytes spelled out, for failure messages.
std::string shown(std::string_view reply) {
    std::string text = "\"";
    for (const char c : reply) {
        // Plain char may be signed, in which case bytes from 0x80 up would be negative and the
        // shift below would give a negative index. As unsigned, 0xE9 yields kHex[14] and kHex[9],
        // printed as \xE9.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            text += c;
        } else {
            static constexpr char kHex[] = "0123456789ABCDEF";
            text += "\\x";
            text += kHex[byte >> 4];
            text += kHex[byte & 15];
        }
    }
    return text + "\"";
}

// Differs from an empty answer: a blank reply is accepted as "", while a refusal carries no text
// at all.
constexpr std::optional<std::string_view> kRefusedText = std::nullopt;

struct TextCase {
    std::string_view reply;
    std::optional<std::string_view> answer;
};

TEST(ScanTextReply, TakesOneItem) {
    // Leading spaces, tabs and newlines are dropped, but a carriage return stays. An unquoted
    // comma refuses the reply; inside quotes it is ordinary text. After a closing quote only
    // blanks may follow, and an unclosed quote runs to the end, trailing spaces included. In "abc
    // \t  " the two last spaces go and trimming stops at the tab, keeping the space before it.
    constexpr TextCase kCases[] = {
        {"", ""},
        {"  \t\n ", ""},
        {"Irvine, CA", kRefusedText},
        {"\"Irvine, CA\"", "Irvine, CA"},
        {"   abc   ", "abc"},
        {"\"  a  b  \"", "  a  b  "},
        // Only spaces come off the end of an unquoted item.
        {"abc\t", "abc\t"},
        {"abc \t  ", "abc \t"},
        {"\rabc", "\rabc"},
        {"ab\"c", "ab\"c"},
        {"\"never closed, with a comma  ", "never closed, with a comma  "},
        {"\"abc\"  \t", "abc"},
        {"\"abc\"x", kRefusedText},
        {"\"abc\" x", kRefusedText},
        {"\"\"", ""},
        {"\"a,b\",c", kRefusedText},
        {"a,", kRefusedText},
        {",", kRefusedText},
        {"\xE9t\xE9 \x80\xFF", "\xE9t\xE9 \x80\xFF"},
    };
    for (const TextCase& c : kCases) {
        const std::optional<std::string> answer = scan_text_reply(c.reply);
        // Two optionals are equal when both are empty or when both hold equal text, so this one
        // comparison covers refusals and answers alike.
        EXPECT_EQ(answer, c.answer) << shown(c.reply);
    }
}

constexpr std::optional<float> kRefused = std::nullopt;
// The reply 3.4028235e38 lies slightly above this value but rounds down to it, so it must be
// accepted and not reported as Overflow.
constexpr float kLargest = std::numeric_limits<float>::max();

struct NumberCase {
    std::string_view reply;
    std::optional<float> value;
    // Left empty for accepted replies and for refusals that carry no specific text.
    std::string_view failure_text = "";
};

// A failed ASSERT returns from this helper only, so the calling loop still goes on to its next
// row.
void expect_scan(const NumberCase& c) {
    const NumberReply reply = scan_number_reply(c.reply);
    ASSERT_EQ(reply.accepted, c.value.has_value()) << shown(c.reply) << " " << reply.value;
    // Tests for presence, not for a nonzero number, so an expected 0.0f takes this branch too.
    // Comparing bits also separates the zeros: "-1e-50" must give -0.0f, while a lone "-" must
    // give 0.0f.
    if (c.value) {
        // Bit for bit: equality of singles is what the callers rely on.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(reply.value), std::bit_cast<std::uint32_t>(*c.value))
            << shown(c.reply) << " gave " << reply.value;
        EXPECT_EQ(reply.failure_text, "") << shown(c.reply);
    } else {
        EXPECT_EQ(reply.failure_text, c.failure_text) << shown(c.reply);
    }
}

TEST(ScanNumberReply, DecimalNumbers) {
    // Singles just above 1 are about 1.19e-7 apart, so 1.0000001 goes up to the next one,
    // 0x1.000002p+0, while 1.00000001 falls back to 1. Above 2 the step doubles, and 2.0000001
    // rounds to 2. Too small a number is accepted as zero, but too large a one is refused. The row
    // with \x00 needs the sv suffix: built from a plain literal, the view would end at the zero
    // byte and read "1", which is accepted.
    constexpr NumberCase kCases[] = {
        {"1", 1.0f},
        {"01", 1.0f},
        {"+1", 1.0f},
        {"1.", 1.0f},
        {"1.0", 1.0f},
        {"1e0", 1.0f},
        {"1E+00", 1.0f},
        {"0.1e1", 1.0f},
        {"10e-1", 1.0f},
        {"1d0", 1.0f},
        {"  1  ", 1.0f},
        {"\t1\n", 1.0f},
        {"1 e 0", 1.0f},
        {"2", 2.0f},
        {"0", 0.0f},
        {"-1", -1.0f},
        {"5", 5.0f},
        {"1.5", 1.5f},
        // Number blanks, carriage return among them, count as absent.
        {"1 2", 12.0f},
        {"- 5", -5.0f},
        {"\r1", 1.0f},
        {"1\r", 1.0f},
        {"- 1 . 5 e - 1", -0.15f},
        // A number with no digit is 0; an exponent letter with no digit is exponent 0.
        {"", 0.0f},
        {"+", 0.0f},
        {"-", 0.0f},
        {".", 0.0f},
        {"..", 0.0f},
        {". . \r", 0.0f},
        {"e", 0.0f},
        {"E", 0.0f},
        {"D5", 0.0f},
        {"1E", 1.0f},
        {"1E-", 1.0f},
        // Rounding to single decides equality.
        {"1.00000001", 1.0f},
        {"0.99999998", 1.0f},
        {"1.0000001", 0x1.000002p+0f},
        {"2.0000001", 2.0f},
        // The place of the point counts every digit, also those past the 18th.
        {"123456789012345678901234567890", 1.23456789012345678e29f},
        {"0.000000000000000000000000000001234", 1.234e-30f},
        {"3.4028235e38", kLargest},
        {"1e-50", 0.0f},
        {"-1e-50", -0.0f},
        {"1e-99999", 0.0f},
        {"1e39", kRefused, "Overflow"},
        {"-1e39", kRefused, "Overflow"},
        {"1e400", kRefused, "Overflow"},
        {"1e99999", kRefused, "Overflow"},
        {"1,2", kRefused},
        {"12a", kRefused},
        {"abc", kRefused},
        {"Yes", kRefused},
        {"1..", kRefused},
        {"1.2.3", kRefused},
        {"..5", kRefused},
        {"--1", kRefused},
        {"1e+-1", kRefused},
        {"1 2,", kRefused},
        {"1\x00"sv, kRefused},
        {"1\xB0", kRefused},
    };
    for (const NumberCase& c : kCases)
        expect_scan(c);
}

TEST(ScanNumberReply, Suffixes) {
    // With '%' the number must lie in -32768 to 32767, with '&' in the signed 32-bit range, and a
    // point or exponent rules out both, even in "1.%". The range is checked before rounding to
    // single: 2147483647& passes and then becomes 2147483648.0f, the nearest single, while
    // 2147483648& is refused. A bare "%" is a mismatch although a bare "!" reads as 0.
    constexpr NumberCase kCases[] = {
        {"1!", 1.0f},
        {"1#", 1.0f},
        {"1%", 1.0f},
        {"1&", 1.0f},
        {"1 %", 1.0f},
        {"1! ", 1.0f},
        {"!", 0.0f},
        {"1.5!", 1.5f},
        {"1e2#", 100.0f},
        {"-32768%", -32768.0f},
        {"32767%", 32767.0f},
        {"32768%", kRefused, "Type mismatch"},
        {"40000%", kRefused, "Type mismatch"},
        {"40000&", 40000.0f},
        {"2147483647&", 2147483648.0f},
        {"-2147483648&", -2147483648.0f},
        {"2147483648&", kRefused, "Type mismatch"},
        {"99999999999999999999999&", kRefused, "Type mismatch"},
        {"1.5%", kRefused, "Type mismatch"},
        {"1.%", kRefused, "Type mismatch"},
        {"1e2&", kRefused, "Type mismatch"},
        {"%", kRefused, "Type mismatch"},
        // The suffix is checked before the rest of the line.
        {"1.5%x", kRefused, "Type mismatch"},
        {"1%x", kRefused},
        {"1!!", kRefused},
        {"1&H1", kRefused},
    };
    for (const NumberCase& c : kCases)
        expect_scan(c);
}

TEST(ScanNumberReply, RadixNumbers) {
    // The sign applies before the 16-bit reading: &HFFFF is 65535 - 65536 = -1, but &H-FFFF stays
    // -65535, where the other order would give 1. Larger values are read as signed 32 bits, so
    // &HFFFFFFFF is -1, yet with '&' it is refused. The octal &77777777777 is 2^33 - 1 and so
    // overflows.
    constexpr NumberCase kCases[] = {
        {"&H1", 1.0f},
        {"&h1", 1.0f},
        {"&O1", 1.0f},
        {"&1", 1.0f},
        {"  &H1  ", 1.0f},
        {"&H10", 16.0f},
        {"&h1f", 31.0f},
        {"&O17", 15.0f},
        {"&o17", 15.0f},
        {"&17", 15.0f},
        {"&H+1", 1.0f},
        {"&H-1", -1.0f},
        {"&H0000000000001", 1.0f},
        // Up to 65535 a value is read as 16 bits, unless the suffix is '&'.
        {"&HFFFF", -1.0f},
        {"&H8000", -32768.0f},
        {"&HFFFF&", 65535.0f},
        {"&HFFFF%", -1.0f},
        {"&H-8000%", -32768.0f},
        {"&H10000", 65536.0f},
        {"&H-FFFF", -65535.0f},
        {"&HFFFFFFFF", -1.0f},
        {"&H7FFFFFFF&", 2147483648.0f},
        {"&H-80000000&", -2147483648.0f},
        {"&H10000%", kRefused, "Type mismatch"},
        {"&HFFFFFFFF%", kRefused, "Type mismatch"},
        {"&HFFFFFFFF&", kRefused, "Type mismatch"},
        {"&H-FFFFFFFF&", kRefused, "Type mismatch"},
        {"&18", kRefused},
        {"&H1G", kRefused},
        // No blanks inside a radix number, nor before its suffix.
        {"& H1", kRefused},
        {"&H 1", kRefused},
        {"&H-  1", kRefused},
        {"&H1 %", kRefused},
        // A prefix without digits reads as 0.
        {"&", 0.0f},
        {"&H", 0.0f},
        {"&o", 0.0f},
        {"&H-", 0.0f},
        {"&H%", 0.0f},
        {"&HG", kRefused},
        // Digits worth 2^32 or more are too large, once the suffix and the rest pass.
        {"&H100000000", kRefused, "Overflow"},
        {"&HFFFFFFFF0", kRefused, "Overflow"},
        {"&77777777777", kRefused, "Overflow"},
        {"&H100000000!", kRefused, "Overflow"},
        {"&H100000000&", kRefused, "Type mismatch"},
        {"&H100000000x", kRefused},
    };
    for (const NumberCase& c : kCases)
        expect_scan(c);
}

TEST(ScanNumberReply, ExponentsBeyondTheLimitCountAsTheLimit) {
    // The digit 1 stands at decimal place 32761, and the expected 1e6 follows from an exponent
    // held at 32767, since 32767 - 32761 = 6. The case below keeps only a view, so this string
    // must outlive the call.
    const std::string reply = "." + std::string(32760, '0') + "1e99999";
    expect_scan({reply, 1e6f});
}

// Any bytes at all: no crash, and an accepted value is finite. The alphabet leans towards the
// bytes that mean something to the scanners.
TEST(ScanReplies, SurviveArbitraryBytes) {
    static constexpr char kMeaningful[] = "0123456789.+-eEdD&HhOoFf!#%, \t\n\r\"";
    // The fixed seed makes a failure repeatable with the same standard library; the distributions
    // may map the same generator output differently in another one.
    std::mt19937 random(20240607);
    std::uniform_int_distribution<int> length(0, 40);
    // Drawn as int because the standard does not allow character types in this distribution; the
    // result is cast to char when appended.
    std::uniform_int_distribution<int> any_byte(0, 255);
    // Both bounds are inclusive and sizeof counts the terminating zero, so the last usable index
    // is the size minus 2.
    std::uniform_int_distribution<int> meaningful(0, sizeof kMeaningful - 2);
    std::bernoulli_distribution pick_meaningful(0.85);
    for (int round = 0; round < 100000; ++round) {
        std::string reply;
        for (int n = length(random); n > 0; --n) {
            reply += pick_meaningful(random) ? kMeaningful[meaningful(random)]
                                             : static_cast<char>(any_byte(random));
        }
        const NumberReply number = scan_number_reply(reply);
        if (number.accepted) {
            // A number too large for a single has to come back as a refusal, never as an accepted
            // infinity. Unlike in expect_scan, a failed ASSERT here ends the whole test.
            ASSERT_TRUE(std::isfinite(number.value)) << shown(reply);
            ASSERT_EQ(number.failure_text, "") << shown(reply);
        } else {
            ASSERT_TRUE(number.failure_text == "" || number.failure_text == "Overflow" ||
                        number.failure_text == "Type mismatch")
                << shown(reply);
        }
        const std::optional<std::string> text = scan_text_reply(reply);
        // An answer is always a run of the reply's own bytes.
        if (text) {
            // An empty answer passes as well, because find locates an empty string at position 0.
            ASSERT_NE(reply.find(*text), std::string::npos) << shown(reply);
        }
    }
}

}  // namespace
}  // namespace console
