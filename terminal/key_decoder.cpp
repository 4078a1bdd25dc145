#include "terminal/key_decoder.hpp"

#include <algorithm>
#include <optional>

#include "terminal/code_page_437.hpp"
#include "terminal/key_sequences.hpp"
#include "terminal/utf8.hpp"

namespace terminal {

namespace {

constexpr std::uint8_t kNul = 0x00;
constexpr std::uint8_t kBel = 0x07;
constexpr std::uint8_t kBackspace = 0x08;
constexpr std::uint8_t kLf = 0x0a;
constexpr std::uint8_t kCr = 0x0d;
constexpr std::uint8_t kEsc = 0x1b;

std::uint8_t byte_at(std::string_view s, std::size_t i) {
    return static_cast<std::uint8_t>(s[i]);
}

Key character(std::uint8_t code, std::uint8_t modifiers = 0) {
    Key key;
    key.code = code;
    key.modifiers = modifiers;
    return key;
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

bool is_final(std::uint8_t b) {
    return b >= 0x40 && b <= 0x7E;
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
        // Only what begins with Esc can be cut short by force(): a UTF-8 character goes on
        // taking the bytes that complete it.
        const bool forced = forced_end_ > 0 && byte_at(in, 0) == kEsc;
        if (forced) in = in.substr(0, forced_end_);
        Key decoded;
        Step step = decode(in, decoded);
        if (step.outcome == Outcome::incomplete_character) return Status::nothing;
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
    if (b >= 0x80 && options_.utf8) return decode_utf8(in, key);
    key = character(single_byte(b));
    return {Outcome::key, 1, b == kCr && key.code == kCr};
}

KeyDecoder::Step KeyDecoder::decode_utf8(std::string_view in, Key& key) const {
    const utf8::Character u = utf8::decode_one(in);
    if (u.form == utf8::Form::incomplete) return {Outcome::incomplete_character, 0};
    if (u.form == utf8::Form::invalid) return {Outcome::ignored, u.length};
    const std::optional<std::uint8_t> code = glyph_code(u.code_point);
    if (!code) return {Outcome::ignored, u.length};
    key = character(*code);
    return {Outcome::key, u.length};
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
        const utf8::Character u = utf8::decode_one(in.substr(1));
        // Cut short: Alt with a character, or Esc before one; time will tell.
        if (u.form == utf8::Form::incomplete) return {Outcome::partial, 0};
        if (u.form == utf8::Form::invalid) {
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
        if (start + 1 >= in.size()) return {Outcome::partial, 0};
        const std::uint8_t f = byte_at(in, start + 1);
        if (const std::optional<Key> found = sequence_key(Introducer::linux_console, f, {})) {
            key = *found;
            key.modifiers |= alt;
            return {Outcome::key, start + 2};
        }
        return {Outcome::ignored, is_final(f) ? start + 2 : start + 1};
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
    if (!rxvt_shift && !is_final(f)) {
        // Broken off by a byte that has no place in a sequence: right after Esc [ that was Alt-[
        // typed before it; later, the piece is dropped and the byte decoded on its own.
        if (i == 2 && start == 2) {
            key = character('[', modifier::alt);
            return {Outcome::key, 2};
        }
        return {Outcome::ignored, i};
    }
    const Step ignored{Outcome::ignored, i + 1};
    if (i != intermediates_start && !rxvt_shift) return ignored;
    // A private marker (<, =, > or ?) makes it a report or a reply, not a key.
    if (parameters.find_first_of("<=>?") != std::string_view::npos) return ignored;
    const std::optional<Key> found =
        sequence_key(Introducer::csi, f, parse_sequence_parameters(parameters));
    if (!found) return ignored;
    key = *found;
    key.modifiers |= alt;
    return {Outcome::key, i + 1};
}

KeyDecoder::Step KeyDecoder::decode_ss3(std::string_view in, std::size_t start, std::uint8_t alt,
                                        Key& key) const {
    std::size_t i = start;
    while (i < in.size() && ((byte_at(in, i) >= '0' && byte_at(in, i) <= '9') || in[i] == ';')) {
        ++i;
    }
    if (i >= in.size()) return {Outcome::partial, 0};
    const std::uint8_t f = byte_at(in, i);
    if (!is_final(f)) {
        if (i == 2 && start == 2) {
            key = character('O', modifier::alt);
            return {Outcome::key, 2};
        }
        return {Outcome::ignored, i};
    }
    const std::optional<Key> found =
        sequence_key(Introducer::ss3, f, parse_sequence_parameters(in.substr(start, i - start)));
    if (!found) return {Outcome::ignored, i + 1};
    key = *found;
    key.modifiers |= alt;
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
        // Esc, then a character whose other bytes are not here yet: the Esc stands alone and the
        // character is still awaited.
        if (b >= 0x80 && options_.utf8 &&
            utf8::decode_one(in.substr(1)).form == utf8::Form::incomplete) {
            key = character(kEsc);
            return {Outcome::key, 1};
        }
    }
    return {Outcome::ignored, in.size()};
}

}  // namespace terminal
