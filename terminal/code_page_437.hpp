#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// The glyphs of the PC's code page 437, which is how every byte of the screen model looks: the
// renderer needs each byte's character for UTF-8 terminals, the key decoder needs the way back.

namespace terminal {

// The Unicode character shown for a byte. 0x00 shows as a blank; 0x01-0x1F and 0x7F are the PC's
// pictures (smiley, card suits, arrows, house), not control codes.
char32_t glyph_code_point(std::uint8_t byte);

// The same character as UTF-8, from a constant table (1 to 3 bytes).
std::string_view utf8_glyph(std::uint8_t byte);

// The byte that shows this character, or nullopt when code page 437 has none. Code points below
// 0x80 are their own byte; a few characters that share a glyph with one of the table's (Greek beta
// for the sharp s, micro for mu, ohm for omega, ...) are taken as that byte too.
std::optional<std::uint8_t> code_page_437_byte(char32_t code_point);

// The byte sent for a glyph to a terminal that takes code page 437 bytes: the control bytes such
// a terminal acts on instead of showing are sent as look-alikes.
std::uint8_t pc_ansi_safe_glyph(std::uint8_t byte);

}  // namespace terminal
