#pragma once

#include <optional>
#include <string_view>

// The exact conversion of a typed decimal number to single precision, in the fixed steps the
// replies have always been read with. Scanning the reply's text is reply_scanner's part.

namespace console {

// A decimal number as typed, with the number blanks already left out.
struct DecimalNumber {
    bool negative = false;
    // Decimal digits with at most one '.', before, between or after them; possibly no digit.
    std::string_view mantissa;
    // The exponent as typed; beyond -32767..32767 it counts as the nearer of the two.
    int exponent = 0;
};

// The number in double precision, the way typed numbers are read: the first 18 significant
// digits (the rest ignored, not rounded) scaled by powers of ten in extended precision, then
// rounded to double. nullopt when the magnitude is too large for double precision.
std::optional<double> decimal_to_double(const DecimalNumber& number);

// The value rounded to single precision (to nearest, ties to even, subnormal or zero below the
// range); nullopt when the rounded magnitude would be infinite.
std::optional<float> double_to_single(double value);

}  // namespace console
