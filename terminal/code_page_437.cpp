/*
 * Maps screen bytes to Unicode and back from one table of 256 code points. Two more tables are
 * derived from it at compile time: each glyph's UTF-8 bytes, and a list sorted by code point in
 * which a binary search finds the byte for a character. Static assertions stop the build if an
 * edit makes that way back ambiguous. A separate switch, independent of the tables, replaces bytes
 * that a terminal would obey instead of draw.
 */
#include "terminal/code_page_437.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace terminal {

namespace {

// Every glyph lies in the Basic Multilingual Plane, so 16 bits hold it.
// clang-format off
constexpr std::array<char16_t, 256> kGlyphs{
    // 0x00: blank, then the pictures of the control codes
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    // 0x20-0x7E: ASCII
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    // and 0x7F, the house
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    // 0x80: accented letters and currency
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    // 0xB0: shades, box drawing and blocks
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    // 0xE0: Greek and mathematics
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    // and 0xFF, the no-break space
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};
// clang-format on
static_assert(kGlyphs[0xFF] == 0x00A0, "a row of the glyph table is short");

// Only the first `length` bytes count; there is no terminator, as a three-byte glyph fills the
// array.
struct Utf8Glyph {
    std::array<char, 3> bytes{};
    std::uint8_t length = 0;
};

// Three bytes are enough because a char16_t goes no higher than 0xFFFF. U+00E9 takes the middle
// branch and gives C3 A9; U+2302 takes the last and gives E2 8C 82. Surrogates are not checked
// for, so the glyph table must hold none.
constexpr Utf8Glyph encode_utf8(char16_t c) {
    Utf8Glyph g;
    if (c < 0x80) {
        g.bytes = {static_cast<char>(c), 0, 0};
        g.length = 1;
    } else if (c < 0x800) {
        g.bytes = {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F)), 0};
        g.length = 2;
    } else {
        g.bytes = {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                   static_cast<char>(0x80 | (c & 0x3F))};
        g.length = 3;
    }
    return g;
}

constexpr std::array<Utf8Glyph, 256> kUtf8Glyphs = [] {
    std::array<Utf8Glyph, 256> table{};
    for (std::size_t i = 0; i < table.size(); ++i)
        table[i] = encode_utf8(kGlyphs[i]);
    return table;
}();

// Characters outside the glyph table that readers take for one of its glyphs.
constexpr std::array<std::pair<char16_t, std::uint8_t>, 7> kLookalikes{{
    {0x03B2, 0xE1},  // Greek small beta, drawn as the sharp s
    {0x2211, 0xE4},  // n-ary summation
    {0x03BC, 0xE6},  // Greek small mu, beside the micro sign
    {0x2126, 0xEA},  // ohm sign
    {0x03D5, 0xED},  // phi symbol
    {0x2205, 0xED},  // empty set
    {0x2208, 0xEE},  // element of
}};

using Reverse = std::pair<char16_t, std::uint8_t>;

// Only bytes whose glyph is not ASCII need an entry: code points below 0x80 map to themselves.
constexpr std::size_t kReverseSize = 31 + 129 + kLookalikes.size();

// Byte 0x00 is left out: its glyph is the space, which already belongs to 0x20. The loops fill 31,
// 129 and 7 entries, exactly kReverseSize.
constexpr std::array<Reverse, kReverseSize> kReverse = [] {
    std::array<Reverse, kReverseSize> table{};
    std::size_t n = 0;
    for (int byte = 0x01; byte <= 0x1F; ++byte)
        table[n++] = {kGlyphs[byte], static_cast<std::uint8_t>(byte)};
    for (int byte = 0x7F; byte <= 0xFF; ++byte)
        table[n++] = {kGlyphs[byte], static_cast<std::uint8_t>(byte)};
    for (const Reverse& entry : kLookalikes)
        table[n++] = entry;
    // Pairs compare by code point first, the order the binary search in code_page_437_byte relies
    // on.
    std::sort(table.begin(), table.end());
    return table;
}();

// Sorting puts equal code points side by side, so comparing neighbours finds a duplicate, and the
// front entry is the smallest, so testing it covers the whole table. An entry left at zero would
// sort to the front and fail there.
constexpr bool reverse_is_unambiguous() {
    for (std::size_t i = 1; i < kReverse.size(); ++i) {
        if (kReverse[i - 1].first == kReverse[i].first) return false;
    }
    return kReverse.front().first >= 0x80;
}
static_assert(reverse_is_unambiguous(), "two bytes share a glyph, or a glyph is ASCII");

}  // namespace

char32_t glyph_code_point(std::uint8_t byte) {
    return kGlyphs[byte];
}

// The view points into a constant table, so it stays valid for the whole run.
std::string_view utf8_glyph(std::uint8_t byte) {
    const Utf8Glyph& g = kUtf8Glyphs[byte];
    return {g.bytes.data(), g.length};
}

std::optional<std::uint8_t> code_page_437_byte(char32_t code_point) {
    // Control codes come back as themselves: U+000A gives 0x0A, and so does U+25D9, the picture of
    // that byte, by way of the table.
    if (code_point < 0x80) return static_cast<std::uint8_t>(code_point);
    // Without this check the narrowing below would drop the high bits, and U+12302 would pass for
    // U+2302, the house.
    if (code_point > 0xFFFF) return std::nullopt;
    const auto c = static_cast<char16_t>(code_point);
    const auto* it = std::lower_bound(kReverse.begin(), kReverse.end(), c,
                                      [](const Reverse& e, char16_t v) { return e.first < v; });
    if (it == kReverse.end() || it->first != c) return std::nullopt;
    return it->second;
}

// No substitute is itself a case here, so a second pass changes nothing more.
std::uint8_t pc_ansi_safe_glyph(std::uint8_t glyph) {
    switch (glyph) {
        case 0x00:
            return ' ';
        case 0x07:
            return 0xF9;
        case 0x08:
        case 0x0A:
            return 0xDB;
        case 0x09:
            return 'o';
        case 0x0C:
            return '+';
        case 0x0D:
            return 0x0E;
        case 0x1B:
            return '<';
        case 0x7F:
            return '^';
        default:
            return glyph;
    }
}

}  // namespace terminal
