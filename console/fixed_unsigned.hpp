#pragma once

#include <array>
#include <cstdint>

// A fixed-width unsigned integer for computing the powers of ten exactly at compile time; it
// knows nothing of decimal numbers or replies.

namespace console {

// An unsigned integer of a fixed number of 32-bit limbs, least significant first, with just the
// operations that exact rounding of powers of ten needs. Everything is constexpr so that the
// compiler can make the constants. Results that do not fit are cut to the width; callers choose
// a width with room to spare.
template <int Limbs>
class FixedUnsigned {
  public:
    constexpr FixedUnsigned() = default;
    constexpr explicit FixedUnsigned(std::uint32_t value) { limbs_[0] = value; }

    // The number of bits up to and including the highest one bit; 0 for zero.
    constexpr int bit_length() const {
        for (int i = Limbs - 1; i >= 0; --i) {
            if (limbs_[i] != 0) {
                int length = i * 32;
                for (std::uint32_t limb = limbs_[i]; limb != 0; limb >>= 1)
                    ++length;
                return length;
            }
        }
        return 0;
    }

    constexpr bool bit(int position) const {
        return ((limbs_[position / 32] >> (position % 32)) & 1U) != 0;
    }

    // Whether any bit below `position` is one.
    constexpr bool any_bit_below(int position) const {
        for (int i = 0; i < position / 32; ++i) {
            if (limbs_[i] != 0) return true;
        }
        const std::uint32_t part_mask = (std::uint32_t{1} << (position % 32)) - 1;
        return (limbs_[position / 32] & part_mask) != 0;
    }

    constexpr void multiply(std::uint32_t factor) {
        std::uint64_t carry = 0;
        for (std::uint32_t& limb : limbs_) {
            const std::uint64_t product = std::uint64_t{limb} * factor + carry;
            limb = static_cast<std::uint32_t>(product);
            carry = product >> 32;
        }
    }

    // Divides by divisor (not 0), rounding down; returns the remainder.
    constexpr std::uint32_t divide(std::uint32_t divisor) {
        std::uint64_t remainder = 0;
        for (int i = Limbs - 1; i >= 0; --i) {
            const std::uint64_t dividend = (remainder << 32) | limbs_[i];
            limbs_[i] = static_cast<std::uint32_t>(dividend / divisor);
            remainder = dividend % divisor;
        }
        return static_cast<std::uint32_t>(remainder);
    }

    constexpr void shift_left(int count) {
        const int whole = count / 32;
        const int part = count % 32;
        for (int i = Limbs - 1; i >= 0; --i) {
            const int from = i - whole;
            std::uint32_t limb = 0;
            if (from >= 0) limb = limbs_[from] << part;
            if (from >= 1 && part != 0) limb |= limbs_[from - 1] >> (32 - part);
            limbs_[i] = limb;
        }
    }

  private:
    std::array<std::uint32_t, Limbs> limbs_{};
};

}  // namespace console
