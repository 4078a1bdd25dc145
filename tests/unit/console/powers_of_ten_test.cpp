#include "console/powers_of_ten.hpp"

#include <gtest/gtest.h>

namespace console {
namespace {

struct PowerCase {
    int exponent;
    long double expected;
};

// Worked out once with arbitrary-precision integers, outside this program: the nearest 64-bit
// significand to 10^exponent, ties to even, written as significand * 2^n. Hex literals of up to
// 64 significant bits are exact, so this does not depend on how the compiler reads decimals.
constexpr PowerCase kPowers[] = {
    {1, 0xA000000000000000p-60L},      {2, 0xC800000000000000p-57L},
    {3, 0xFA00000000000000p-54L},      {4, 0x9C40000000000000p-50L},
    {5, 0xC350000000000000p-47L},      {6, 0xF424000000000000p-44L},
    {7, 0x9896800000000000p-40L},      {8, 0xBEBC200000000000p-37L},
    {16, 0x8E1BC9BF04000000p-10L},     {24, 0xD3C21BCECCEDA100p+16L},
    {32, 0x9DC5ADA82B70B59Ep+43L},     {40, 0xEB194F8E1AE525FDp+69L},
    {48, 0xAF298D050E4395D7p+96L},     {56, 0x82818F1281ED44A0p+123L},
    {64, 0xC2781F49FFCFA6D5p+149L},    {128, 0x93BA47C980E98CE0p+362L},
    {192, 0xE070F78D3927556Bp+574L},   {256, 0xAA7EEBFB9DF9DE8Ep+787L},
    {-1, 0xCCCCCCCCCCCCCCCDp-67L},     {-2, 0xA3D70A3D70A3D70Ap-70L},
    {-3, 0x83126E978D4FDF3Bp-73L},     {-4, 0xD1B71758E219652Cp-77L},
    {-5, 0xA7C5AC471B478423p-80L},     {-6, 0x8637BD05AF6C69B6p-83L},
    {-7, 0xD6BF94D5E57A42BCp-87L},     {-8, 0xABCC77118461CEFDp-90L},
    {-16, 0xE69594BEC44DE15Bp-117L},   {-24, 0x9ABE14CD44753B53p-143L},
    {-32, 0xCFB11EAD453994BAp-170L},   {-40, 0x8B61313BBABCE2C6p-196L},
    {-48, 0xBB127C53B17EC159p-223L},   {-56, 0xFB158592BE068D2Fp-250L},
    {-64, 0xA87FEA27A539E9A5p-276L},   {-128, 0xDDD0467C64BCE4A1p-489L},
    {-192, 0x91FF83775423CC06p-701L},  {-256, 0xC0314325637A193Ap-914L},
    {-320, 0xFD00B897478238D1p-1127L},
};

// The entry for 10^exponent: place and digit of |exponent| in base 8.
long double table_entry(int exponent) {
    const auto& rows = exponent < 0 ? powers_of_ten.negative : powers_of_ten.positive;
    int magnitude = exponent < 0 ? -exponent : exponent;
    int place = 0;
    while (magnitude % 8 == 0) {
        magnitude /= 8;
        ++place;
    }
    return rows[place][magnitude];
}

TEST(PowersOfTen, EveryFactorIsTheNearestExtendedValue) {
    for (const PowerCase& c : kPowers) {
        EXPECT_EQ(table_entry(c.exponent), c.expected) << "10^" << c.exponent;
    }
}

}  // namespace
}  // namespace console
