#include "console/decimal_conversion.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>

#include "console/powers_of_ten.hpp"

// The result must be the same on every build: each operation rounded once, in the written order,
// and double and float arithmetic done in their own formats.
#if defined(__FAST_MATH__)
#error "reading typed numbers needs exact IEEE arithmetic: build without -ffast-math"
#endif
#if FLT_EVAL_METHOD != 0
#error "reading typed numbers needs float and double evaluated in their own formats"
#endif

namespace console {

namespace {

constexpr int kSignificantDigits = 18;
constexpr int kExponentLimit = 32767;
constexpr int kLowestScale = -346;
constexpr int kHighestScale = 314;
// Beyond this many places the scale is past its limits whatever the exponent, so counting
// further changes nothing (and cannot overflow).
constexpr int kPlaceLimit = 100'000;

// Halfway between the largest double and 2^1024, (2 - 2^-53) * 2^1023: from here up the
// rounding to double would give infinity.
constexpr long double kDoubleLimit = 0x1.fffffffffffff8p+1023L;
// The same for single precision, (2 - 2^-24) * 2^127.
constexpr double kSingleLimit = 0x1.ffffffp+127;

// The value is digits * 10^(point_place - 18): `digits` holds the first 18 significant digits,
// padded with zeros to 18, and is 0 when there is no significant digit at all.
struct Significand {
    std::uint64_t digits = 0;
    int point_place = 0;
};

Significand read_significand(std::string_view mantissa) {
    Significand result;
    int taken = 0;
    bool after_point = false;
    for (const char c : mantissa) {
        if (c == '.') {
            after_point = true;
            continue;
        }
        if (taken == 0 && c == '0') {
            // Zeros before the first significant digit only move the point when behind it.
            if (after_point) result.point_place = std::max(result.point_place - 1, -kPlaceLimit);
            continue;
        }
        if (taken < kSignificantDigits) {
            result.digits = result.digits * 10 + static_cast<std::uint64_t>(c - '0');
        }
        ++taken;
        if (!after_point) result.point_place = std::min(result.point_place + 1, kPlaceLimit);
    }
    if (taken == 0) return {};
    for (; taken < kSignificantDigits; ++taken) {
        result.digits *= 10;
    }
    return result;
}

}  // namespace

std::optional<double> decimal_to_double(const DecimalNumber& number) {
    const Significand significand = read_significand(number.mantissa);
    if (significand.digits == 0) return 0.0;
    const int exponent = std::clamp(number.exponent, -kExponentLimit, kExponentLimit);
    const int scale = std::clamp(significand.point_place - kSignificantDigits + exponent,
                                 kLowestScale, kHighestScale);

    // Exact: fewer than 64 bits. Each product below is rounded to the extended format, in the
    // order units, eights, sixty-fours; that order is part of the result.
    long double x = static_cast<long double>(significand.digits);
    const auto& factors = scale < 0 ? powers_of_ten.negative : powers_of_ten.positive;
    int rest = scale < 0 ? -scale : scale;
    for (int place = 0; place < 3; ++place, rest /= 8) {
        const int digit = rest % 8;
        if (digit != 0) x *= factors[place][digit];
    }

    if (x >= kDoubleLimit) return std::nullopt;
    const double magnitude = static_cast<double>(x);
    return number.negative ? -magnitude : magnitude;
}

std::optional<float> double_to_single(double value) {
    // Written so that a NaN is refused too.
    if (!(std::fabs(value) < kSingleLimit)) return std::nullopt;
    return static_cast<float>(value);
}

}  // namespace console
