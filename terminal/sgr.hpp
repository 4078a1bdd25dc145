#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "terminal/terminal_profile.hpp"

// The select-graphic-rendition sequences that give the terminal's pen a PC text attribute (bits
// 0-3 foreground, 4-6 background, 7 blink), written as a change from the pen it has.

namespace terminal {

struct PenStyle {
    BrightColours bright = BrightColours::aixterm;
    bool partial_resets = true;  // SGR 22 and 25 exist; else bold and blink go off by SGR 0
    bool colour = true;          // false: only blink is ever set
};

PenStyle pen_style(const TerminalProfile& profile, bool colour);

// Appends what takes the pen from `from` (nullopt: not known) to `to`; nothing when the terminal
// would show no difference.
void append_pen_change(std::string& out, const PenStyle& style, std::optional<std::uint8_t> from,
                       std::uint8_t to);

}  // namespace terminal
