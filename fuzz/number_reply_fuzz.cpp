// A number reply is refused, or its single-precision value is the reply's decimal value rounded:
// checked with exact integer arithmetic for replies in the plain decimal form
// [sign]digits[.digits][E|D[sign]digits], and for every accepted reply by reading back the value
// printed with nine significant digits.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/reply_scanner.hpp"
#include "fuzz/fuzz_check.hpp"

namespace {

// Just enough of an unsigned big integer to compare D * 10^k with m * 2^q exactly.
class Big {
  public:
    explicit Big(std::uint64_t value = 0) {
        for (; value != 0; value >>= 32)
            limbs_.push_back(static_cast<std::uint32_t>(value));
    }
    void multiply(std::uint32_t factor) {
        std::uint64_t carry = 0;
        for (std::uint32_t& limb : limbs_) {
            const std::uint64_t product = std::uint64_t{limb} * factor + carry;
            limb = static_cast<std::uint32_t>(product);
            carry = product >> 32;
        }
        if (carry != 0) limbs_.push_back(static_cast<std::uint32_t>(carry));
        trim();
    }
    void add(std::uint32_t value) {
        std::uint64_t carry = value;
        for (std::size_t i = 0; carry != 0; ++i) {
            if (i == limbs_.size()) limbs_.push_back(0);
            const std::uint64_t sum = std::uint64_t{limbs_[i]} + carry;
            limbs_[i] = static_cast<std::uint32_t>(sum);
            carry = sum >> 32;
        }
    }
    void times_ten_to(int count) {
        for (; count > 0; --count)
            multiply(10);
    }
    void times_two_to(int count) {
        for (; count >= 16; count -= 16)
            multiply(1U << 16);
        if (count > 0) multiply(1U << count);
    }
    friend int compare(const Big& a, const Big& b) {
        if (a.limbs_.size() != b.limbs_.size()) return a.limbs_.size() < b.limbs_.size() ? -1 : 1;
        for (std::size_t i = a.limbs_.size(); i-- > 0;) {
            if (a.limbs_[i] != b.limbs_[i]) return a.limbs_[i] < b.limbs_[i] ? -1 : 1;
        }
        return 0;
    }

  private:
    void trim() {
        while (!limbs_.empty() && limbs_.back() == 0)
            limbs_.pop_back();
    }
    std::vector<std::uint32_t> limbs_;
};

// A positive decimal value digits * 10^ten_exponent.
struct Decimal {
    std::string digits;  // no leading zero
    int ten_exponent = 0;
};

// Compares digits * 10^k with m * 2^q.
int compare(const Decimal& d, std::uint64_t m, int q) {
    Big left;
    for (char c : d.digits) {
        left.multiply(10);
        left.add(static_cast<std::uint32_t>(c - '0'));
    }
    Big right(m);
    if (d.ten_exponent >= 0) {
        left.times_ten_to(d.ten_exponent);
    } else {
        right.times_ten_to(-d.ten_exponent);
    }
    if (q >= 0) {
        right.times_two_to(q);
    } else {
        left.times_two_to(-q);
    }
    return compare(left, right);
}

struct Plain {
    bool negative = false;
    std::optional<Decimal> value;  // nullopt: zero
    int exponent_magnitude = 0;    // of the written exponent, capped
};

// The reply in the strict plain form, or nullopt.
std::optional<Plain> read_plain(std::string_view s) {
    Plain plain;
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) plain.negative = s[i++] == '-';
    std::string digits;
    int fraction_digits = 0;
    bool point = false;
    for (; i < s.size(); ++i) {
        if (s[i] >= '0' && s[i] <= '9') {
            digits += s[i];
            if (point) ++fraction_digits;
        } else if (s[i] == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (digits.empty()) return std::nullopt;
    long exponent = 0;
    if (i < s.size() && std::string_view("EeDd").find(s[i]) != std::string_view::npos) {
        ++i;
        bool negative = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
        for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
            exponent = std::min(exponent * 10 + (s[i] - '0'), 1'000'000L);
        if (negative) exponent = -exponent;
    }
    if (i != s.size()) return std::nullopt;
    const std::size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos) return plain;
    digits.erase(0, first);
    // Beyond 40 digits the rest changes the value by less than the tolerance below.
    int dropped = 0;
    if (digits.size() > 40) {
        dropped = static_cast<int>(digits.size()) - 40;
        digits.resize(40);
    }
    plain.value = Decimal{digits, static_cast<int>(exponent) - fraction_digits + dropped};
    return plain;
}

// The decimal's order of magnitude: 10^(order-1) <= value < 10^order.
int order(const Decimal& d) {
    return static_cast<int>(d.digits.size()) + d.ten_exponent;
}

// Bounds below are held in units of 2^(q - kUnitBits) for a float m * 2^q: fine enough to widen
// them by the relative 2^-50 that the conversion's extended-precision steps, the digits past the
// eighteenth and the rounding to double first may cost, which is far below the rounding to single.
constexpr int kUnitBits = 30;

std::uint64_t widened(std::uint64_t bound) {
    return bound + (bound >> 50) + 1;
}
std::uint64_t narrowed(std::uint64_t bound) {
    const std::uint64_t cut = (bound >> 50) + 1;
    return bound > cut ? bound - cut : 0;
}

void check_plain(const Plain& plain, const console::NumberReply& result,
                 const std::string& context) {
    if (!plain.value) {
        FUZZ_CHECK(result.accepted && result.value == 0.0f, context);
        return;
    }
    const Decimal& v = *plain.value;
    if (order(v) > 40) {
        FUZZ_CHECK(!result.accepted && result.failure_text == "Overflow", context);
        return;
    }
    if (order(v) < -50) {
        FUZZ_CHECK(result.accepted && result.value == 0.0f, context);
        return;
    }
    if (!result.accepted) {
        // Refused only from the largest float and half its last place on: (2^25 - 1) * 2^103.
        FUZZ_CHECK(result.failure_text == "Overflow", context);
        const std::uint64_t limit = ((std::uint64_t{1} << 25) - 1) << kUnitBits;
        FUZZ_CHECK(compare(v, narrowed(limit), 103 - kUnitBits) >= 0, context);
        return;
    }
    const std::string gave = context + " gave " + std::to_string(static_cast<double>(result.value));
    FUZZ_CHECK(result.value == 0.0f || std::signbit(result.value) == plain.negative, gave);
    // a = m * 2^q exactly; the values that round to it lie within half its last place, a quarter
    // below a power of two (where the places below are half as wide).
    const float a = std::fabs(result.value);
    std::uint64_t m = 0;
    int q = -149;
    if (a != 0.0f) {
        int e = 0;
        std::frexp(a, &e);
        q = std::max(e - 24, -149);
        m = static_cast<std::uint64_t>(std::ldexp(a, -q));
    }
    const bool power_of_two = m == (std::uint64_t{1} << 23) && q > -149;
    const std::uint64_t centre = m << kUnitBits;
    const std::uint64_t half = std::uint64_t{1} << (kUnitBits - 1);
    const std::uint64_t below = power_of_two ? half / 2 : half;
    const int unit = q - kUnitBits;
    FUZZ_CHECK(compare(v, widened(centre + half), unit) <= 0, gave);
    if (m != 0) FUZZ_CHECK(compare(v, narrowed(centre - below), unit) >= 0, gave);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view reply(reinterpret_cast<const char*>(data), size);
    const console::NumberReply result = console::scan_number_reply(reply);
    const std::string context = "reply \"" + fuzz::printable(reply) + "\"";

    if (!result.accepted) {
        FUZZ_CHECK(result.failure_text.empty() || result.failure_text == "Overflow" ||
                       result.failure_text == "Type mismatch",
                   context);
    } else {
        FUZZ_CHECK(std::isfinite(result.value), context);
        // Nine significant digits name a float exactly: reading them back gives it again.
        char printed[32];
        std::snprintf(printed, sizeof printed, "%.9g", static_cast<double>(result.value));
        const console::NumberReply again = console::scan_number_reply(printed);
        FUZZ_CHECK(again.accepted && again.value == result.value,
                   context + " printed as " + printed);
    }
    if (const std::optional<Plain> plain = read_plain(reply)) {
        check_plain(*plain, result, context);
    }
    return 0;
}
