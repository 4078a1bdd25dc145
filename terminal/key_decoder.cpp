#include "terminal/key_decoder.hpp"

#include <algorithm>
#include <array>
#include <optional>

#include "terminal/code_page_437.hpp"

namespace terminal {

namespace {

constexpr std::uint8_t kNul = 0x00;
constexpr std::uint8_t kBel = 0x07;
constexpr std::uint8_t kBackspace = 0x08;
constexpr std::uint8_t kLf = 0x0a;
constexpr std::uint8_t kCr = 0x0d;
constexpr std::uint8_t kEsc = 0x1b;

// Parameters beyond this are nonsense; capping them keeps the arithmetic from overflowing.
constexpr int kMaxParameter = 65535;

std::uint8_t byte_at(std::string_view s, std::size_t i) {
    return static_cast<std::uint8_t>(s[i]);
}

Key character(std::uint8_t code, std::uint8_t modifiers = 0) {
    Key key;
    key.code = code;
    key.modifiers = modifiers;
    return key;
}

Key named(KeyName name, std::uint8_t modifiers) {
    Key key;
    key.name = name;
    key.modifiers = modifiers;
    return key;
}

KeyName function_key(int number) {
    return static_cast<KeyName>(static_cast<int>(KeyName::f1) + number - 1);
}

struct Parameters {
    std::array<int, 4> values{};
    std::size_t count = 0;

    int operator[](std::size_t i) const {
        return i < std::min(count, values.size()) ? values[i] : 0;
    }
};

// Numbers split by ';' (empty ones are 0); of a ':' group only the first number counts.
Parameters parse_parameters(std::string_view text) {
    Parameters p;
    if (text.empty()) return p;
    p.count = 1;
    bool sub_parameter = false;
    for (char c : text) {
        if (c == ';') {
            ++p.count;
            sub_parameter = false;
        } else if (c == ':') {
            sub_parameter = true;
        } else if (!sub_parameter && p.count <= p.values.size()) {
            int& v = p.values[p.count - 1];
            v = std::min(v * 10 + (c - '0'), kMaxParameter);
        }
    }
    return p;
}

// xterm's modifier parameter: one more than a bit set of Shift 1, Alt 2, Ctrl 4, Meta 8. Meta
// counts as Alt; higher bits (kitty's Super, Hyper, lock keys) are dropped.
std::uint8_t xterm_modifiers(int parameter) {
    if (parameter < 2) return 0;
    const int bits = parameter - 1;
    std::uint8_t m = 0;
    if (bits & 1) m |= modifier::shift;
    if (bits & (2 | 8)) m |= modifier::alt;
    if (bits & 4) m |= modifier::ctrl;
    return m;
}

// CSI 1;5A is the usual form; some terminals leave out the 1 (CSI 5A, ESC O 5A).
std::uint8_t letter_modifiers(const Parameters& p) {
    return xterm_modifiers(p.count >= 2 ? p[1] : p[0]);
}

// Final letters that mean the same after CSI and after SS3.
std::optional<KeyName> cursor_letter(std::uint8_t final_byte) {
    switch (final_byte) {
        case 'A':
            return KeyName::up;
        case 'B':
            return KeyName::down;
        case 'C':
            return KeyName::right;
        case 'D':
            return KeyName::left;
        case 'H':
            return KeyName::home;
        case 'F':
            return KeyName::end;
        case 'P':
            return KeyName::f1;
        case 'Q':
            return KeyName::f2;
        case 'R':
            return KeyName::f3;
        case 'S':
            return KeyName::f4;
        default:
            return std::nullopt;
    }
}

// rxvt's lower-case finals: Shift with CSI, Ctrl with SS3.
std::optional<KeyName> rxvt_arrow(std::uint8_t final_byte) {
    switch (final_byte) {
        case 'a':
            return KeyName::up;
        case 'b':
            return KeyName::down;
        case 'c':
            return KeyName::right;
        case 'd':
            return KeyName::left;
        default:
            return std::nullopt;
    }
}

struct NumberedKey {
    int number;
    KeyName name;
    std::uint8_t modifiers;
};

// The numbers of CSI n ~ (and of rxvt's CSI n ^, n $, n @).
constexpr std::array<NumberedKey, 28> kNumberedKeys{{
    {1, KeyName::home, 0},  // VT220 Find; Home on the Linux console, screen and tmux
    {2, KeyName::insert, 0},
    {3, KeyName::del, 0},
    {4, KeyName::end, 0},  // VT220 Select; End on the Linux console, screen and tmux
    {5, KeyName::page_up, 0},
    {6, KeyName::page_down, 0},
    {7, KeyName::home, 0},  // rxvt
    {8, KeyName::end, 0},   // rxvt
    {11, KeyName::f1, 0},   // 11-14: rxvt's F1-F4
    {12, KeyName::f2, 0},
    {13, KeyName::f3, 0},
    {14, KeyName::f4, 0},
    {15, KeyName::f5, 0},
    {17, KeyName::f6, 0},
    {18, KeyName::f7, 0},
    {19, KeyName::f8, 0},
    {20, KeyName::f9, 0},
    {21, KeyName::f10, 0},
    {23, KeyName::f11, 0},  // also Shift-F1 on the Linux console and rxvt
    {24, KeyName::f12, 0},  // also Shift-F2 there
    // The Linux console and rxvt send Shift-Fn as F(n+10).
    {25, KeyName::f3, modifier::shift},
    {26, KeyName::f4, modifier::shift},
    {28, KeyName::f5, modifier::shift},
    {29, KeyName::f6, modifier::shift},
    {31, KeyName::f7, modifier::shift},
    {32, KeyName::f8, modifier::shift},
    {33, KeyName::f9, modifier::shift},
    {34, KeyName::f10, modifier::shift},
}};

std::optional<Key> numbered_key(int number, std::uint8_t modifiers) {
    for (const NumberedKey& k : kNumberedKeys) {
        if (k.number == number) return named(k.name, k.modifiers | modifiers);
    }
    return std::nullopt;
}

struct Utf8Character {
    enum Kind : std::uint8_t { complete, invalid, incomplete } kind;
    std::size_t length;  // complete: the character's bytes; invalid: the bytes to drop
    char32_t code_point = 0;
};

// One UTF-8 character from the start of s; overlong forms, surrogates and code points past
// U+10FFFF are invalid.
Utf8Character decode_utf8(std::string_view s) {
    const std::uint8_t lead = byte_at(s, 0);
    std::size_t length = 0;
    char32_t code_point = 0;
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code_point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code_point = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code_point = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return {Utf8Character::invalid, 1};
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (i >= s.size()) return {Utf8Character::incomplete, i};
        const std::uint8_t b = byte_at(s, i);
        if (b < low || b > high) return {Utf8Character::invalid, i};
        code_point = (code_point << 6) | (b & 0x3F);
        low = 0x80;
        high = 0xBF;
    }
    return {Utf8Character::complete, length, code_point};
}

// The code page 437 byte of a character typed as UTF-8. The glyphs of the codes below 32 (a
// heart is 3, a note 13) are not taken: those codes are the control keys, and a pasted heart must
// not act as Ctrl-C.
std::optional<std::uint8_t> glyph_code(char32_t code_point) {
    const std::optional<std::uint8_t> code = code_page_437_byte(code_point);
    if (code && *code < 0x20) return std::nullopt;
    return code;
}

bool is_string_introducer(std::uint8_t b) {
    return b == 'P' || b == ']' || b == 'X' || b == '^' || b == '_';
}

}  // namespace

KeyDecoder::KeyDecoder(DecoderOptions options) : options_(options) {}

void KeyDecoder::feed(std::string_view bytes) {
    if (start_ > 0) {
        buffer_.erase(0, start_);
        start_ = 0;
    }
    buffer_.append(bytes);
}

KeyDecoder::Status KeyDecoder::next(Key& key) {
    for (;;) {
        std::string_view in = std::string_view(buffer_).substr(start_);
        if (in.empty()) return Status::nothing;
        if (after_carriage_return_) {
            after_carriage_return_ = false;
            if (byte_at(in, 0) == kLf || byte_at(in, 0) == kNul) {
                consume(1);
                continue;
            }
        }
        const bool forced = forced_end_ > 0;
        if (forced) in = in.substr(0, forced_end_);
        Key decoded;
        Step step = decode(in, decoded);
        if (step.outcome == Outcome::partial) {
            if (!forced) return Status::partial;
            step = resolve_forced(in, decoded);
        }
        consume(step.length);
        if (step.outcome == Outcome::key) {
            after_carriage_return_ = step.carriage_return;
            key = decoded;
            return Status::key;
        }
    }
}

void KeyDecoder::force() {
    forced_end_ = buffer_.size() - start_;
}

void KeyDecoder::expect_position_report(bool on) {
    expect_report_ = on;
}

void KeyDecoder::clear() {
    buffer_.clear();
    start_ = 0;
    forced_end_ = 0;
}

bool KeyDecoder::empty() const {
    return start_ == buffer_.size();
}

void KeyDecoder::consume(std::size_t length) {
    start_ += length;
    forced_end_ = forced_end_ > length ? forced_end_ - length : 0;
    if (start_ == buffer_.size()) {
        buffer_.clear();
        start_ = 0;
    }
}

std::uint8_t KeyDecoder::single_byte(std::uint8_t byte) const {
    return options_.erase != 0 && byte == options_.erase ? kBackspace : byte;
}

KeyDecoder::Step KeyDecoder::decode(std::string_view in, Key& key) const {
    const std::uint8_t b = byte_at(in, 0);
    if (b == kEsc) return decode_escape(in, key);
    if (b >= 0x80 && options_.utf8) {
        const Utf8Character u = decode_utf8(in);
        if (u.kind == Utf8Character::incomplete) return {Outcome::partial, 0};
        if (u.kind == Utf8Character::invalid) return {Outcome::ignored, u.length};
        const std::optional<std::uint8_t> code = glyph_code(u.code_point);
        if (!code) return {Outcome::ignored, u.length};
        key = character(*code);
        return {Outcome::key, u.length};
    }
    key = character(single_byte(b));
    return {Outcome::key, 1, b == kCr && key.code == kCr};
}

KeyDecoder::Step KeyDecoder::decode_escape(std::string_view in, Key& key) const {
    if (in.size() < 2) return {Outcome::partial, 0};
    const std::uint8_t b = byte_at(in, 1);
    if (b == '[') return decode_csi(in, 2, 0, key);
    if (b == 'O') return decode_ss3(in, 2, 0, key);
    if (is_string_introducer(b)) {
        // DCS, OSC, SOS, PM or APC: skipped up to the string terminator (or BEL after OSC). An
        // Esc inside ends the string and starts a sequence of its own.
        for (std::size_t i = 2; i < in.size(); ++i) {
            const std::uint8_t c = byte_at(in, i);
            if (b == ']' && c == kBel) return {Outcome::ignored, i + 1};
            if (c == kEsc) {
                if (i + 1 == in.size()) break;
                return {Outcome::ignored, byte_at(in, i + 1) == '\\' ? i + 2 : i};
            }
        }
        return {Outcome::partial, 0};
    }
    if (b == kEsc) {
        // rxvt sends Alt with a sequence as one more Esc in front of it.
        if (in.size() < 3) return {Outcome::partial, 0};
        if (byte_at(in, 2) == '[') return decode_csi(in, 3, modifier::alt, key);
        if (byte_at(in, 2) == 'O') return decode_ss3(in, 3, modifier::alt, key);
        key = character(kEsc, modifier::alt);
        return {Outcome::key, 2};
    }
    if (b >= 0x80 && options_.utf8) {
        const Utf8Character u = decode_utf8(in.substr(1));
        if (u.kind == Utf8Character::incomplete) return {Outcome::partial, 0};
        if (u.kind == Utf8Character::invalid) {
            key = character(kEsc);
            return {Outcome::key, 1};
        }
        const std::optional<std::uint8_t> code = glyph_code(u.code_point);
        if (!code) return {Outcome::ignored, 1 + u.length};
        key = character(*code, modifier::alt);
        return {Outcome::key, 1 + u.length};
    }
    key = character(single_byte(b), modifier::alt);
    return {Outcome::key, 2, b == kCr && key.code == kCr};
}

KeyDecoder::Step KeyDecoder::decode_csi(std::string_view in, std::size_t start, std::uint8_t alt,
                                        Key& key) const {
    if (start >= in.size()) return {Outcome::partial, 0};
    if (byte_at(in, start) == '[') {
        // The Linux console's F1-F5: CSI [ A to CSI [ E.
        if (start + 1 >= in.size()) return {Outcome::partial, 0};
        const std::uint8_t f = byte_at(in, start + 1);
        if (f >= 'A' && f <= 'E') {
            key = named(function_key(f - 'A' + 1), alt);
            return {Outcome::key, start + 2};
        }
        return {Outcome::ignored, f >= 0x40 && f <= 0x7E ? start + 2 : start + 1};
    }

    std::size_t i = start;
    while (i < in.size() && byte_at(in, i) >= 0x30 && byte_at(in, i) <= 0x3F)
        ++i;
    const std::string_view parameters = in.substr(start, i - start);
    const bool digits_only =
        !parameters.empty() && std::all_of(parameters.begin(), parameters.end(),
                                           [](char c) { return c >= '0' && c <= '9'; });
    // rxvt ends Shift forms with '$', which is otherwise an intermediate byte.
    const bool rxvt_shift = digits_only && i < in.size() && byte_at(in, i) == '$';
    const std::size_t intermediates_start = i;
    if (!rxvt_shift) {
        while (i < in.size() && byte_at(in, i) >= 0x20 && byte_at(in, i) <= 0x2F)
            ++i;
    }
    if (i >= in.size()) return {Outcome::partial, 0};
    const std::uint8_t f = byte_at(in, i);
    if (!rxvt_shift && (f < 0x40 || f > 0x7E)) {
        // Broken off by a byte that has no place in a sequence: right after Esc [ that was Alt-[
        // typed before it; later, the piece is dropped and the byte decoded on its own.
        if (i == 2 && start == 2) {
            key = character('[', modifier::alt);
            return {Outcome::key, 2};
        }
        return {Outcome::ignored, i};
    }
    const Step done{Outcome::key, i + 1};
    const Step ignored{Outcome::ignored, i + 1};
    if (i != intermediates_start && !rxvt_shift) return ignored;

    const char marker = parameters.empty() ? '\0' : parameters.front();
    const bool has_marker = marker >= '<' && marker <= '?';
    const std::string_view numbers = has_marker ? parameters.substr(1) : parameters;
    if (numbers.find_first_of("<=>?") != std::string_view::npos) return ignored;
    const Parameters p = parse_parameters(numbers);

    // DECXCPR (CSI ? row;col R) cannot be mistaken for a key; CSI row;col R can.
    if (f == 'R' && expect_report_ && (!has_marker || marker == '?')) {
        key = named(KeyName::position_report, 0);
        key.row = std::max(p[0], 1);
        key.col = std::max(p[1], 1);
        return done;
    }
    if (has_marker) return ignored;

    const std::uint8_t modifiers = letter_modifiers(p) | alt;
    if (const std::optional<KeyName> name = cursor_letter(f)) {
        key = named(*name, modifiers);
        return done;
    }
    std::optional<Key> found;
    switch (f) {
        // The PC-ANSI clients' own letters.
        case 'K':
            found = named(KeyName::end, modifiers);
            break;
        case 'V':
            found = named(KeyName::page_up, modifiers);
            break;
        case 'U':
            found = named(KeyName::page_down, modifiers);
            break;
        case 'Z':
            found = named(KeyName::back_tab, modifiers);
            break;
        case '@':
            if (p.count == 0) {
                found = named(KeyName::insert, alt);
            } else {
                found = numbered_key(p[0], modifier::ctrl | modifier::shift | alt);
            }
            break;
        case '~':
            found = numbered_key(p[0], xterm_modifiers(p[1]) | alt);
            break;
        case '^':
            found = numbered_key(p[0], modifier::ctrl | alt);
            break;
        case '$':
            found = numbered_key(p[0], modifier::shift | alt);
            break;
        default:
            if (const std::optional<KeyName> arrow = rxvt_arrow(f); arrow && p.count == 0) {
                found = named(*arrow, modifier::shift | alt);
            }
            break;
    }
    if (!found) return ignored;
    key = *found;
    return done;
}

KeyDecoder::Step KeyDecoder::decode_ss3(std::string_view in, std::size_t start, std::uint8_t alt,
                                        Key& key) const {
    std::size_t i = start;
    while (i < in.size() && ((byte_at(in, i) >= '0' && byte_at(in, i) <= '9') || in[i] == ';')) {
        ++i;
    }
    if (i >= in.size()) return {Outcome::partial, 0};
    const std::uint8_t f = byte_at(in, i);
    if (f < 0x40 || f > 0x7E) {
        if (i == 2 && start == 2) {
            key = character('O', modifier::alt);
            return {Outcome::key, 2};
        }
        return {Outcome::ignored, i};
    }
    const std::uint8_t modifiers = letter_modifiers(parse_parameters(in.substr(start, i - start)));
    if (const std::optional<KeyName> name = cursor_letter(f)) {
        key = named(*name, modifiers | alt);
    } else if (const std::optional<KeyName> arrow = rxvt_arrow(f)) {
        key = named(*arrow, modifier::ctrl | modifiers | alt);
    } else if (f == 'M') {
        // Enter on a keypad left in application mode by an earlier program.
        key = character(kCr, modifiers | alt);
    } else {
        return {Outcome::ignored, i + 1};
    }
    return {Outcome::key, i + 1};
}

KeyDecoder::Step KeyDecoder::resolve_forced(std::string_view in, Key& key) const {
    if (byte_at(in, 0) == kEsc) {
        if (in.size() == 1) {
            key = character(kEsc);
            return {Outcome::key, 1};
        }
        const std::uint8_t b = byte_at(in, 1);
        if (in.size() == 2 && (b == kEsc || b == '[' || b == 'O' || is_string_introducer(b))) {
            key = character(b, modifier::alt);
            return {Outcome::key, 2};
        }
    }
    return {Outcome::ignored, in.size()};
}

}  // namespace terminal
