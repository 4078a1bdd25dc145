/*
 * Finds the key for one parsed escape sequence by searching a constant table. For CSI and SS3 the
 * decoder first splits the parameter text with parse_sequence_parameters; sequence_key then turns
 * the introducer into a row shape, looks the row up with find and lets with_modifiers add what the
 * parameters carry. Numbered CSI forms need two rows, one for the final byte and one for the
 * number, whose keys are merged.
 */
#include "terminal/key_sequences.hpp"

#include <algorithm>

namespace terminal {

namespace {

using S = SequenceShape;
using M = ModifierSource;
constexpr std::uint8_t shift = modifier::shift;
constexpr std::uint8_t ctrl = modifier::ctrl;

// code stays 0, so the defaulted equality of Key compares named keys by name and modifiers alone.
constexpr Key named(KeyName name, std::uint8_t modifiers = 0) {
    return Key{.name = name, .modifiers = modifiers};
}

constexpr KeySequence letter(S shape, char final_byte, Key key) {
    return {shape, static_cast<std::uint8_t>(final_byte), 0, key, M::letter};
}

// Matched only when the sequence has no parameters at all, which keeps CSI @ (Insert) apart from
// rxvt's CSI 2 @ (Ctrl-Shift-Insert).
constexpr KeySequence bare(char final_byte, Key key) {
    return {S::csi_bare, static_cast<std::uint8_t>(final_byte), 0, key, M::none};
}

// final_byte is 0 because the number is looked up apart from the final: one row serves 3~, 3^, 3$
// and 3@.
constexpr KeySequence numbered(int number, KeyName name, std::uint8_t modifiers = 0) {
    return {S::number, 0, number, named(name, modifiers), M::none};
}

// The key keeps its default name, which sequence_key replaces with the number row's.
constexpr KeySequence numbered_final(char final_byte, std::uint8_t modifiers, M source) {
    return {S::numbered_final, static_cast<std::uint8_t>(final_byte), 0,
            Key{.modifiers = modifiers}, source};
}

constexpr KeySequence linux_key(char final_byte, KeyName name) {
    return {S::linux_console, static_cast<std::uint8_t>(final_byte), 0, named(name), M::none};
}

// find takes the first match, so a second row with the same shape, final byte and number would
// never be reached. Numbers without a row, such as 16 or 22, name no key.
constexpr auto kSequences = std::to_array<KeySequence>({
    // xterm and everything that follows it; 1;5A is the usual form, some leave out the 1.
    letter(S::csi_letter, 'A', named(KeyName::up)),
    letter(S::csi_letter, 'B', named(KeyName::down)),
    letter(S::csi_letter, 'C', named(KeyName::right)),
    letter(S::csi_letter, 'D', named(KeyName::left)),
    letter(S::csi_letter, 'H', named(KeyName::home)),
    letter(S::csi_letter, 'F', named(KeyName::end)),
    letter(S::csi_letter, 'P', named(KeyName::f1)),
    letter(S::csi_letter, 'Q', named(KeyName::f2)),
    letter(S::csi_letter, 'R', named(KeyName::f3)),
    letter(S::csi_letter, 'S', named(KeyName::f4)),
    letter(S::csi_letter, 'Z', named(KeyName::back_tab)),
    // The PC-ANSI clients' own letters.
    letter(S::csi_letter, 'K', named(KeyName::end)),
    letter(S::csi_letter, 'V', named(KeyName::page_up)),
    letter(S::csi_letter, 'U', named(KeyName::page_down)),
    bare('@', named(KeyName::insert)),
    // SS3: the cursor keys in application mode, and F1-F4.
    letter(S::ss3_letter, 'A', named(KeyName::up)),
    letter(S::ss3_letter, 'B', named(KeyName::down)),
    letter(S::ss3_letter, 'C', named(KeyName::right)),
    letter(S::ss3_letter, 'D', named(KeyName::left)),
    letter(S::ss3_letter, 'H', named(KeyName::home)),
    letter(S::ss3_letter, 'F', named(KeyName::end)),
    letter(S::ss3_letter, 'P', named(KeyName::f1)),
    letter(S::ss3_letter, 'Q', named(KeyName::f2)),
    letter(S::ss3_letter, 'R', named(KeyName::f3)),
    letter(S::ss3_letter, 'S', named(KeyName::f4)),
    // Enter on a keypad left in application mode by an earlier program.
    letter(S::ss3_letter, 'M', Key{.code = 0x0d}),
    // rxvt's lower-case finals: Shift with CSI, Ctrl with SS3.
    bare('a', named(KeyName::up, shift)),
    bare('b', named(KeyName::down, shift)),
    bare('c', named(KeyName::right, shift)),
    bare('d', named(KeyName::left, shift)),
    letter(S::ss3_letter, 'a', named(KeyName::up, ctrl)),
    letter(S::ss3_letter, 'b', named(KeyName::down, ctrl)),
    letter(S::ss3_letter, 'c', named(KeyName::right, ctrl)),
    letter(S::ss3_letter, 'd', named(KeyName::left, ctrl)),
    // The Linux console's F1-F5.
    linux_key('A', KeyName::f1),
    linux_key('B', KeyName::f2),
    linux_key('C', KeyName::f3),
    linux_key('D', KeyName::f4),
    linux_key('E', KeyName::f5),
    // CSI n ~ with xterm's modifiers after the number; rxvt's n ^, n $ and n @ for Ctrl, Shift
    // and both.
    numbered_final('~', 0, M::second_number),
    numbered_final('^', ctrl, M::none),
    numbered_final('$', shift, M::none),
    numbered_final('@', ctrl | shift, M::none),
    numbered(1, KeyName::home),  // VT220 Find; Home on the Linux console, screen and tmux
    numbered(2, KeyName::insert),
    numbered(3, KeyName::del),
    numbered(4, KeyName::end),  // VT220 Select; End on the Linux console, screen and tmux
    numbered(5, KeyName::page_up),
    numbered(6, KeyName::page_down),
    numbered(7, KeyName::home),  // rxvt
    numbered(8, KeyName::end),   // rxvt
    numbered(11, KeyName::f1),   // 11-14: rxvt's F1-F4
    numbered(12, KeyName::f2),
    numbered(13, KeyName::f3),
    numbered(14, KeyName::f4),
    numbered(15, KeyName::f5),
    numbered(17, KeyName::f6),
    numbered(18, KeyName::f7),
    numbered(19, KeyName::f8),
    numbered(20, KeyName::f9),
    numbered(21, KeyName::f10),
    numbered(23, KeyName::f11),  // also Shift-F1 on the Linux console and rxvt
    numbered(24, KeyName::f12),  // also Shift-F2 there
    // The Linux console and rxvt send Shift-Fn as F(n+10).
    numbered(25, KeyName::f3, shift),
    numbered(26, KeyName::f4, shift),
    numbered(28, KeyName::f5, shift),
    numbered(29, KeyName::f6, shift),
    numbered(31, KeyName::f7, shift),
    numbered(32, KeyName::f8, shift),
    numbered(33, KeyName::f9, shift),
    numbered(34, KeyName::f10, shift),
});

// Rows other than the number rows hold 0 in number, so the default argument fits them. The pointer
// leads into the static table; null means there is no such row.
const KeySequence* find(SequenceShape shape, std::uint8_t final_byte, int number = 0) {
    const auto row = std::find_if(kSequences.begin(), kSequences.end(), [&](const KeySequence& s) {
        return s.shape == shape && s.final_byte == final_byte && s.number == number;
    });
    return row == kSequences.end() ? nullptr : &*row;
}

Key with_modifiers(const KeySequence& row, const SequenceParameters& p) {
    Key key = row.key;
    switch (row.modifiers) {
        case M::none:
            break;
        case M::letter:
            // CSI 1;5A has two numbers and reads p[1]; CSI 5A has one and reads p[0]. Both find 5,
            // hence Ctrl-Up. CSI A has none, so p[0] reads as 0 and adds nothing.
            key.modifiers |= xterm_modifiers(p.count >= 2 ? p[1] : p[0]);
            break;
        case M::second_number:
            // p[0] is the key's number here and must not be taken for modifiers: 5~ is plain Page
            // Up, because the absent p[1] reads as 0, while 5;5~ is Ctrl-Page Up.
            key.modifiers |= xterm_modifiers(p[1]);
            break;
    }
    return key;
}

}  // namespace

// Empty text gives count 0, which is what admits the bare rows; ";5" gives count 2 with the values
// 0 and 5. Numbers past the fourth are counted but not stored.
SequenceParameters parse_sequence_parameters(std::string_view text) {
    SequenceParameters p;
    if (text.empty()) return p;
    p.count = 1;
    bool sub_parameter = false;
    for (char c : text) {
        if (c == ';') {
            ++p.count;
            sub_parameter = false;
        } else if (c == ':') {
            // Digits are skipped until the next ';', so 5:3 counts as 5.
            sub_parameter = true;
        } else if (!sub_parameter && p.count <= p.values.size()) {
            int& v = p.values[p.count - 1];
            // Capping after each digit means the next step reaches at most 655359, which fits an
            // int however many digits come.
            v = std::min(v * 10 + (c - '0'), SequenceParameters::max_value);
        }
    }
    return p;
}

std::uint8_t xterm_modifiers(int parameter) {
    // An absent parameter reads as 0 and would become -1 below, with every bit set.
    if (parameter < 2) return 0;
    // 5 leaves 4, Ctrl; 6 leaves 5, Shift and Ctrl; 9 leaves 8, Meta, taken as Alt.
    const int bits = parameter - 1;
    std::uint8_t m = 0;
    if (bits & 1) m |= modifier::shift;
    if (bits & (2 | 8)) m |= modifier::alt;
    if (bits & 4) m |= modifier::ctrl;
    return m;
}

std::span<const KeySequence> key_sequences() {
    return kSequences;
}

std::optional<Key> sequence_key(Introducer introducer, std::uint8_t final_byte,
                                const SequenceParameters& p) {
    const KeySequence* row = nullptr;
    switch (introducer) {
        case Introducer::ss3:
            row = find(S::ss3_letter, final_byte);
            break;
        case Introducer::linux_console:
            row = find(S::linux_console, final_byte);
            break;
        case Introducer::csi:
            // Bare rows are tried first, since '@' also has a numbered_final row, which would
            // claim CSI @ and then fail on number 0.
            if (p.count == 0) row = find(S::csi_bare, final_byte);
            if (row == nullptr) {
                if (const KeySequence* suffix = find(S::numbered_final, final_byte)) {
                    const KeySequence* number = find(S::number, 0, p[0]);
                    if (number == nullptr) return std::nullopt;
                    Key key = with_modifiers(*suffix, p);
                    key.name = number->key.name;
                    // Both rows can carry modifiers: 25^ takes Ctrl from '^' and Shift from 25,
                    // giving Ctrl-Shift-F3.
                    key.modifiers |= number->key.modifiers;
                    return key;
                }
                row = find(S::csi_letter, final_byte);
            }
            break;
    }
    if (row == nullptr) return std::nullopt;
    return with_modifiers(*row, p);
}

}  // namespace terminal
