#pragma once

#include <array>
#include <cstdint>
#include <limits>

#include "console/fixed_unsigned.hpp"

// The powers of ten that decimal conversion scales by, computed exactly with integer arithmetic
// at compile time and rounded once to the 80-bit extended format.

namespace console {

// Reading a typed number relies on the 80-bit extended format: a 64-bit significand, rounded to
// nearest with ties to even after every operation.
static_assert(std::numeric_limits<long double>::digits == 64,
              "decimal conversion needs the x86 80-bit extended long double");
static_assert(std::numeric_limits<long double>::max_exponent == 16384);

// Powers of ten as extended-precision factors, indexed [place][digit] with the place of an octal
// digit of the scale (0 units, 1 eights, 2 sixty-fours): entry [p][d] is 10^(d * 8^p) in
// `positive` and 10^-(d * 8^p) in `negative`. Entry [p][0] is 1. The scale of a reply is limited
// to -346..314, so the largest factors used are 10^256 and 10^-320; the entries above those are
// NaN and never used.
struct PowersOfTen {
    std::array<std::array<long double, 8>, 3> positive{};
    std::array<std::array<long double, 8>, 3> negative{};
};

namespace powers_of_ten_detail {

// Room for 2^1135, the dividend for 10^-320 below.
using Wide = FixedUnsigned<36>;

constexpr int kHighestPositive = 256;
constexpr int kHighestNegative = 320;
// Quotient bits kept beyond the significand and the rounding bit, so that the quotient always
// has at least 66 bits.
constexpr int kSpareBits = 70;

// Multiplying by two is exact, so this is 2^exponent for any exponent of the extended range.
constexpr long double power_of_two(int exponent) {
    long double power = 1.0L;
    for (; exponent > 0; --exponent) {
        power *= 2.0L;
    }
    for (; exponent < 0; ++exponent) {
        power *= 0.5L;
    }
    return power;
}

// value * 2^scale rounded to a 64-bit significand, to nearest with ties to even; `inexact` says
// that the true value lies a little above value * 2^scale. value has at least 65 bits.
constexpr long double rounded(const Wide& value, int scale, bool inexact) {
    const int low = value.bit_length() - 64;  // the significand's lowest bit
    std::uint64_t significand = 0;
    for (int position = low + 63; position >= low; --position) {
        significand = (significand << 1) | (value.bit(position) ? 1 : 0);
    }
    const bool half = value.bit(low - 1);
    const bool beyond_half = inexact || value.any_bit_below(low - 1);
    int exponent = scale + low;
    if (half && (beyond_half || (significand & 1) != 0)) {
        ++significand;
        if (significand == 0) {
            significand = std::uint64_t{1} << 63;
            ++exponent;
        }
    }
    // Both factors are exact and so is their product.
    return static_cast<long double>(significand) * power_of_two(exponent);
}

// The largest power of ten that fits a limb. Multiplying and dividing by it, nine digits at a
// time, keeps the table within the compilers' constexpr step limits even with the library's
// bounds assertions on.
constexpr int kDigitsPerStep = 9;
constexpr std::uint32_t kTenToTheStep = 1'000'000'000;

constexpr std::uint32_t ten_to_the(int exponent) {
    std::uint32_t power = 1;
    for (; exponent > 0; --exponent) {
        power *= 10;
    }
    return power;
}

// 10^exponent, exactly as an integer, then rounded.
constexpr long double positive_power(int exponent) {
    Wide power(1);
    for (int n = exponent; n > 0; n -= kDigitsPerStep) {
        power.multiply(n >= kDigitsPerStep ? kTenToTheStep : ten_to_the(n));
    }
    // Widened so that even 10^1 has the bits that rounding looks at; the scale undoes it.
    power.shift_left(kSpareBits);
    return rounded(power, -kSpareBits, false);
}

// 10^-exponent as the quotient floor(2^shift / 10^exponent), taken up to nine digits at a time
// (each step rounds down, which composes to rounding the whole quotient down), with the
// remainders telling whether it is exact: the whole remainder is zero only if every step's is. 3.33
// bits per power of ten is more than log2(10).
constexpr long double negative_power(int exponent) {
    const int shift = exponent * 333 / 100 + kSpareBits;
    Wide quotient(1);
    quotient.shift_left(shift);
    bool inexact = false;
    for (int n = exponent; n > 0; n -= kDigitsPerStep) {
        const std::uint32_t divisor = n >= kDigitsPerStep ? kTenToTheStep : ten_to_the(n);
        inexact = quotient.divide(divisor) != 0 || inexact;
    }
    return rounded(quotient, -shift, inexact);
}

constexpr PowersOfTen make_powers_of_ten() {
    constexpr long double unused = std::numeric_limits<long double>::quiet_NaN();
    PowersOfTen table;
    int place_value = 1;
    for (int place = 0; place < 3; ++place, place_value *= 8) {
        table.positive[place][0] = 1.0L;
        table.negative[place][0] = 1.0L;
        for (int digit = 1; digit < 8; ++digit) {
            const int exponent = digit * place_value;
            table.positive[place][digit] =
                exponent <= kHighestPositive ? positive_power(exponent) : unused;
            table.negative[place][digit] =
                exponent <= kHighestNegative ? negative_power(exponent) : unused;
        }
    }
    return table;
}

}  // namespace powers_of_ten_detail

// Made by the compiler from exact integer arithmetic; see positive_power and negative_power.
inline constexpr PowersOfTen powers_of_ten = powers_of_ten_detail::make_powers_of_ten();

}  // namespace console
