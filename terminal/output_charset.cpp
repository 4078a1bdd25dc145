#include "terminal/output_charset.hpp"

#include <cstdint>

#include "terminal/code_page_437.hpp"

namespace terminal {

namespace {

// A run that has shown this many well-formed bytes is UTF-8 without waiting for its end.
constexpr std::size_t kLongestHeldRun = 64;

enum class Utf8Form { complete, incomplete, invalid };

// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing past
// U+10FFFF), or a well-formed beginning cut short.
Utf8Form utf8_form(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<std::uint8_t>(bytes[i]);
        std::size_t length = 0;
        std::uint8_t low = 0x80;
        std::uint8_t high = 0xBF;
        if (lead < 0x80) {
            length = 1;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            return Utf8Form::invalid;
        }
        for (std::size_t k = 1; k < length; ++k) {
            if (i + k >= bytes.size()) return Utf8Form::incomplete;
            const auto next = static_cast<std::uint8_t>(bytes[i + k]);
            const std::uint8_t from = k == 1 ? low : 0x80;
            const std::uint8_t to = k == 1 ? high : 0xBF;
            if (next < from || next > to) return Utf8Form::invalid;
        }
        i += length;
    }
    return Utf8Form::complete;
}

}  // namespace

void OutputCharset::append(std::string_view bytes, std::string& out) const {
    if (choice_ != Choice::code_page) {
        out.append(bytes);
        return;
    }
    for (char c : bytes) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (byte < 0x80) {
            out += c;
        } else {
            out.append(utf8_glyph(byte));
        }
    }
}

void OutputCharset::decide(Choice choice, std::string& out) {
    choice_ = choice;
    append(held_, out);
    held_.clear();
}

std::string OutputCharset::to_utf8(std::string_view bytes) {
    std::string out;
    if (choice_ != Choice::undecided) {
        append(bytes, out);
        return out;
    }
    std::size_t i = 0;
    while (i < bytes.size() && choice_ == Choice::undecided) {
        const auto byte = static_cast<std::uint8_t>(bytes[i]);
        if (byte < 0x80) {
            if (!held_.empty()) {
                // The run has ended; it was well-formed so far, so only a cut-short end counts
                // against it.
                decide(utf8_form(held_) == Utf8Form::complete ? Choice::utf8 : Choice::code_page,
                       out);
                break;
            }
            out += static_cast<char>(byte);
            ++i;
            continue;
        }
        held_ += static_cast<char>(byte);
        ++i;
        const Utf8Form form = utf8_form(held_);
        if (form == Utf8Form::invalid) {
            decide(Choice::code_page, out);
        } else if (form == Utf8Form::complete && held_.size() >= kLongestHeldRun) {
            decide(Choice::utf8, out);
        }
    }
    append(bytes.substr(i), out);
    return out;
}

std::string OutputCharset::settle() {
    std::string out;
    if (choice_ == Choice::undecided && !held_.empty()) {
        decide(utf8_form(held_) == Utf8Form::complete ? Choice::utf8 : Choice::code_page, out);
    }
    return out;
}

}  // namespace terminal
