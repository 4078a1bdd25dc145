/*
 * Writes the change from one PC text attribute to another as a single SGR sequence, with the
 * colours put into ANSI order. A known pen normally gets only the codes for what differs; an
 * unknown one is reset with 0 and described whole. The caller keeps the pen, so `from` must be the
 * attribute last sent.
 */
#include "terminal/sgr.hpp"

#include <array>
#include <charconv>

#include "terminal/pc_colours.hpp"

namespace terminal {

namespace {

void append_int(std::string& out, int value) {
    std::array<char, 12> digits{};
    auto [end, ec] = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    out.append(digits.data(), end);
}

}  // namespace

PenStyle pen_style(const TerminalProfile& profile, bool colour) {
    return PenStyle{profile.bright, profile.partial_sgr_resets, colour};
}

void append_pen_change(std::string& out, const PenStyle& style, std::optional<std::uint8_t> from,
                       std::uint8_t to) {
    const bool blink = (to & 0x80) != 0;
    if (from) {
        if (style.colour && *from == to) return;
        if (!style.colour && (*from & 0x80) == (to & 0x80)) return;
    }
    const int fg = to & 0x0F;
    const int bg = (to >> 4) & 0x07;
    const bool bold_bright = style.bright == BrightColours::bold;
    const std::uint8_t old = from.value_or(0x07);
    bool full = !from;
    // Without 22 and 25 only code 0 takes bold or blink off, and it drops the colours too, so all
    // is stated again: 0x0F to 0x07 gives 0;37;40 where bright is bold.
    if (!full && !style.partial_resets) {
        const bool blink_off = (old & 0x80) && !blink;
        const bool bold_off = bold_bright && (old & 0x08) && fg < 8;
        full = blink_off || bold_off;
    }
    const std::size_t start = out.size();
    out += "\x1b[";
    bool first = true;
    auto add = [&](int code) {
        if (!first) out += ';';
        first = false;
        append_int(out, code);
    };
    auto add_fg = [&] {
        // The colour table sees only the low three bits, so brightness comes from the base or from
        // bold: 0x07 to 0x1E gives 93;44, or 1;33;44 with bold.
        const int base = bold_bright || fg < 8 ? 30 : 90;
        add(base + ansi_colour_of_pc(fg));
    };
    if (full) {
        add(0);
        if (style.colour && bold_bright && fg >= 8) add(1);
        if (blink) add(5);
        if (style.colour) {
            add_fg();
            add(40 + ansi_colour_of_pc(bg));
        }
    } else if (style.colour) {
        // Some terminals fold bold into the colour when it is set, so the colour follows it.
        const bool bold_changes = bold_bright && (old & 0x08) != (fg & 0x08);
        if (bold_changes) add(fg >= 8 ? 1 : 22);
        if (bold_changes || (bold_bright ? (old & 7) != (fg & 7) : (old & 0x0F) != fg)) add_fg();
        if (((old >> 4) & 7) != bg) add(40 + ansi_colour_of_pc(bg));
        if (((old & 0x80) != 0) != blink) add(blink ? 5 : 25);
    } else {
        add(blink ? 5 : 25);
    }
    if (first) {
        out.resize(start);
        return;
    }
    out += 'm';
}

}  // namespace terminal
