#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "terminal/key.hpp"

// What the escape sequences that terminals send for keys mean, as data. The syntax (where a
// sequence ends, which bytes are parameters) is the decoder's; this says which key a well-formed
// sequence names.

namespace terminal {

// How a sequence begins: CSI (Esc [), SS3 (Esc O), or the Linux console's CSI [.
enum class Introducer : std::uint8_t { csi, ss3, linux_console };

enum class SequenceShape : std::uint8_t {
    csi_letter,      // CSI final, CSI m final or CSI 1;m final
    ss3_letter,      // SS3 final or SS3 m final
    csi_bare,        // CSI final with no parameters at all
    linux_console,   // CSI [ final
    number,          // the n of CSI n final, for the finals of the numbered_final rows
    numbered_final,  // CSI n final: the key is the number's; the row adds its modifiers
};

enum class ModifierSource : std::uint8_t {
    none,           // only the row's own modifiers
    letter,         // xterm's modifier parameter: the second number, or the only one
    second_number,  // xterm's modifier parameter, always the second number (CSI n;m ~)
};

struct KeySequence {
    SequenceShape shape;
    std::uint8_t final_byte;  // 0 for number rows
    int number;               // number rows only
    Key key;  // with the modifiers the form itself stands for; numbered_final rows: only those
    ModifierSource modifiers;
};

// The numbers of a sequence, split by ';' (empty ones are 0); of a ':' group only the first
// number counts. Values are capped so no arithmetic overflows.
struct SequenceParameters {
    static constexpr int max_value = 65535;
    std::array<int, 4> values{};
    std::size_t count = 0;

    int operator[](std::size_t i) const { return i < count && i < values.size() ? values[i] : 0; }
};

// text holds only digits, ';' and ':'.
SequenceParameters parse_sequence_parameters(std::string_view text);

// xterm's modifier parameter: one more than a bit set of Shift 1, Alt 2, Ctrl 4, Meta 8. Meta
// counts as Alt; higher bits (kitty's Super, Hyper, lock keys) are dropped.
std::uint8_t xterm_modifiers(int parameter);

std::span<const KeySequence> key_sequences();

// The key a sequence names, without the Alt of an Esc in front; nothing for a sequence that is
// not a key.
std::optional<Key> sequence_key(Introducer introducer, std::uint8_t final_byte,
                                const SequenceParameters& parameters);

}  // namespace terminal
