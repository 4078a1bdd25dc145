#include "terminal/vterm_input_guard.hpp"

#include "terminal/combining_marks.hpp"
#include "terminal/utf8.hpp"

namespace terminal {

namespace {

constexpr std::uint8_t kBel = 0x07;
constexpr std::uint8_t kCan = 0x18;
constexpr std::uint8_t kSub = 0x1a;
constexpr std::uint8_t kEsc = 0x1b;
constexpr std::uint8_t kDel = 0x7f;

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

bool is_intermediate(std::uint8_t c) {
    return c >= 0x20 && c <= 0x2f;
}

}  // namespace

void VtermInputGuard::end_csi(bool pass, std::string& out) {
    if (pass && !dropping_) {
        out += held_;
    } else {
        // The parser has seen the Esc; a CAN returns it to text, as the sequence would have.
        out += static_cast<char>(kCan);
    }
    held_.clear();
    state_ = State::normal;
}

void VtermInputGuard::csi_byte(std::uint8_t c, std::string& out) {
    const auto hold = [&] {
        if (dropping_) return;
        if (held_.size() >= max_sequence) {
            dropping_ = true;
            held_.clear();
            return;
        }
        held_ += static_cast<char>(c);
    };
    if (part_ == CsiPart::leader) {
        if (c >= 0x3c && c <= 0x3f) {
            hold();
            return;
        }
        part_ = CsiPart::numbers;
        digits_start_ = held_.size();
    }
    if (part_ == CsiPart::numbers) {
        if (c >= '0' && c <= '9') {
            if (value_ < max_value) {
                value_ = value_ * 10 + (c - '0');
                if (value_ > max_value) {
                    value_ = max_value;
                    if (!dropping_) {
                        held_.resize(digits_start_);
                        held_ += std::to_string(max_value);
                    }
                } else {
                    hold();
                }
            }
            return;
        }
        if (c == ';' || c == ':') {
            if (++parameters_ > max_parameters) {
                dropping_ = true;
                held_.clear();
            }
            hold();
            digits_start_ = held_.size();
            value_ = 0;
            return;
        }
        part_ = CsiPart::intermediates;
    }
    if (is_intermediate(c)) {
        hold();
        return;
    }
    // A final byte ends it; so does any other byte, which the parser takes as a broken sequence
    // and swallows.
    hold();
    end_csi(c != 'b', out);
}

void VtermInputGuard::break_character(std::string& out) {
    if (character_.empty()) return;
    out += kReplacement;
    character_.clear();
}

void VtermInputGuard::text_byte(char byte, std::string& out) {
    character_ += byte;
    for (;;) {
        const utf8::Character c = utf8::decode_one(character_);
        if (c.form == utf8::Form::incomplete) return;
        if (c.form == utf8::Form::complete) {
            // A C1 control written as a character is text of width -1 to the parser, which then
            // puts the cursor before the row's first column; it has nothing to show anyway. A
            // mark that joins the glyph before it shows in no cell either, and the parser joins
            // it only within one write: at the start of the next one, after a glyph in the last
            // column, it wraps the line.
            const bool c1 = c.code_point >= 0x80 && c.code_point <= 0x9F;
            if (!c1 && !joins_previous_glyph(c.code_point)) out += character_;
            character_.clear();
            return;
        }
        out += kReplacement;
        character_.erase(0, c.length);
        if (character_.empty()) return;
    }
}

void VtermInputGuard::filter(std::string_view bytes, std::string& out) {
    for (const char byte : bytes) {
        const auto c = static_cast<std::uint8_t>(byte);
        // The parser skips NUL and DEL without disturbing its decoder; the rest break a character.
        if (!character_.empty() && c < 0x80 && c != 0 && c != kDel) break_character(out);
        // The parser treats these alike in every state: NUL and DEL are skipped, CAN and SUB
        // cancel, Esc starts over, other C0 controls act at once without ending the sequence.
        if (c == 0 || c == kDel) {
            out += byte;
            continue;
        }
        if (c == kCan || c == kSub) {
            if (state_ == State::csi) {
                held_.clear();  // cancelled: it never reaches the parser
            }
            state_ = State::normal;
            out += byte;
            continue;
        }
        if (c == kEsc) {
            if (state_ == State::csi) end_csi(false, out);
            if (state_ == State::device_string) {
                state_ = State::escape_in_device_string;  // the parser sees it only if no ST
                continue;
            }
            state_ = state_ == State::string ? State::escape_in_string : State::escape;
            out += byte;
            continue;
        }
        const bool in_string = state_ == State::string || state_ == State::device_string;
        if (c < 0x20 && !(c == kBel && in_string)) {
            out += byte;
            continue;
        }
        switch (state_) {
            case State::csi:
                csi_byte(c, out);
                continue;
            case State::string:
                if (c == kBel) state_ = State::normal;
                out += byte;
                continue;
            case State::device_string:
                if (c == kBel) state_ = State::normal;
                continue;
            case State::escape_in_device_string:
                if (c == '\\') {
                    state_ = State::normal;
                    continue;
                }
                out += static_cast<char>(kEsc);
                state_ = State::escape;
                [[fallthrough]];
            case State::escape_in_string:
                if (c == '\\') {
                    state_ = State::normal;
                    out += byte;
                    continue;
                }
                state_ = State::escape;
                [[fallthrough]];
            case State::escape:
                if (c == '[') {
                    state_ = State::csi;
                    part_ = CsiPart::leader;
                    held_.assign(1, byte);
                    value_ = 0;
                    parameters_ = 1;
                    dropping_ = false;
                    continue;
                }
                if (c == 'P') {
                    // A device control string: the parser's only use for one is a status
                    // request, and it answers one it does not know by reading a number as a
                    // string. None is ever needed here; a CAN stands for it.
                    out += static_cast<char>(kCan);
                    state_ = State::device_string;
                    continue;
                }
                if (c == ']') {
                    state_ = State::string;
                } else if (!is_intermediate(c) && c < 0x7f) {
                    state_ = State::normal;
                }
                // An intermediate, or a byte above 0x7F, leaves the parser in its escape state.
                out += byte;
                continue;
            case State::normal:
                if (c >= 0x80) {
                    text_byte(byte, out);
                } else {
                    out += byte;
                }
                continue;
        }
    }
}

}  // namespace terminal
