#include "console/decimal_conversion.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace console {
namespace {

constexpr std::optional<double> kTooLarge = std::nullopt;

struct DoubleCase {
    const char* mantissa;
    int exponent;
    std::optional<double> expected;
};

// Compared bit for bit, so that the sign of a zero counts too.
std::optional<std::uint64_t> bits_of(std::optional<double> value) {
    if (!value) return std::nullopt;
    return std::bit_cast<std::uint64_t>(*value);
}

std::optional<std::uint32_t> bits_of(std::optional<float> value) {
    if (!value) return std::nullopt;
    return std::bit_cast<std::uint32_t>(*value);
}

TEST(DecimalToDouble, FollowsTheExtendedPrecisionSteps) {
    constexpr DoubleCase kCases[] = {
        {"", 0, 0.0},
        {"000.000", 99, 0.0},
        // The largest value below the double limit, and the next one with 18 digits.
        {"1.7976931348623158", 308, std::numeric_limits<double>::max()},
        {"1.79769313486231581", 308, kTooLarge},
        // Half the smallest subnormal double: just below it gives zero, just above it the
        // subnormal.
        {"2.47032822920623272", -324, 0.0},
        {"2.47032822920623273", -324, std::numeric_limits<double>::denorm_min()},
        // The factors are applied units first: the other order gives ...208p-539.
        {"741500381801360892", -180, 0x1.5599d4a19b209p-539},
        // Not the correctly rounded ...11p-947: each product is rounded to 64 bits on the way.
        {"101090066147381618", -302, 0x1.33dc5ae41bb12p-947},
        // Digits after the 18th neither round nor change the result.
        {"10109006614738161899999", -307, 0x1.33dc5ae41bb12p-947},
        {"1", -50, 0x1.dee7a4ad4b81fp-167},
        {"1", 32768, kTooLarge},
    };
    for (const DoubleCase& c : kCases) {
        EXPECT_EQ(bits_of(decimal_to_double({false, c.mantissa, c.exponent})), bits_of(c.expected))
            << c.mantissa << "e" << c.exponent;
    }
}

TEST(DecimalToDouble, AppliesTheSignAfterRounding) {
    EXPECT_EQ(decimal_to_double({true, "1.7976931348623158", 308}),
              -std::numeric_limits<double>::max());
    EXPECT_EQ(bits_of(decimal_to_double({true, "1", -400})), bits_of(std::optional<double>(-0.0)));
    EXPECT_EQ(decimal_to_double({true, "1.79769313486231581", 308}), kTooLarge);
}

TEST(DecimalToDouble, CountsExponentsBeyondTheLimitAsTheLimit) {
    // 0.1 * 10^-32760 * 10^32767, not 10^(99999 - 32761).
    const std::string mantissa = "." + std::string(32760, '0') + "1";
    EXPECT_EQ(decimal_to_double({false, mantissa, 99999}), 1e6);
    EXPECT_EQ(decimal_to_double({false, mantissa, -99999}), 0.0);
}

struct SingleCase {
    const char* mantissa;
    int exponent;
    std::optional<float> expected;
};

constexpr std::optional<float> kOverflow = std::nullopt;
constexpr float kLargest = std::numeric_limits<float>::max();
constexpr float kSmallest = std::numeric_limits<float>::denorm_min();

// Both roundings, double first and then single.
std::optional<float> to_single(const SingleCase& c) {
    const std::optional<double> value =
        decimal_to_double({c.mantissa[0] == '-', c.mantissa + (c.mantissa[0] == '-'), c.exponent});
    return value ? double_to_single(*value) : std::nullopt;
}

TEST(DecimalToSingle, RoundsTwiceToNearestEven) {
    constexpr SingleCase kCases[] = {
        // Exact halves between two singles go to the even one.
        {"16777217", 0, 16777216.0f},
        {"16777219", 0, 16777220.0f},
        // Within half a double unit of a half: the double is the half itself, so the single is
        // the even neighbour, where rounding once would have gone up.
        {"16777217.000000001", 0, 16777216.0f},
        {"16777217.000000002", 0, 16777218.0f},
        // The 19th and 20th digits are dropped, not rounded into the 18th.
        {"16777217.00000000186", 0, 16777216.0f},
        {"16777217.0000000019", 0, 16777218.0f},
        // The largest single, up to where the double reaches the single limit.
        {"3.4028235", 38, kLargest},
        {"3.40282356779733642", 38, kLargest},
        {"-3.40282356779733642", 38, -kLargest},
        {"3.40282356779733643", 38, kOverflow},
        {"3.4028235677973366", 38, kOverflow},
        {"1.7976931348623158", 308, kOverflow},
        // Subnormal singles, and half the smallest one going to zero.
        {"1.4", -45, kSmallest},
        {"7.00649232162408536", -46, 0.0f},
        {"7.0064923216241", -46, kSmallest},
        {"-7.0064923216241", -46, -kSmallest},
        {"1.1754942", -38, 0x1.fffffcp-127f},
        {"1.17549435", -38, std::numeric_limits<float>::min()},
        {"1", -50, 0.0f},
        {"-1", -50, -0.0f},
    };
    for (const SingleCase& c : kCases) {
        EXPECT_EQ(bits_of(to_single(c)), bits_of(c.expected)) << c.mantissa << "e" << c.exponent;
    }
}

TEST(DoubleToSingle, RefusesWhatIsNotFinite) {
    EXPECT_EQ(double_to_single(std::numeric_limits<double>::infinity()), kOverflow);
    EXPECT_EQ(double_to_single(-std::numeric_limits<double>::infinity()), kOverflow);
    EXPECT_EQ(double_to_single(std::numeric_limits<double>::quiet_NaN()), kOverflow);
}

}  // namespace
}  // namespace console
