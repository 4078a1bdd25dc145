/*
 * Turns output of unknown encoding into UTF-8, judging by the first run of bytes from 0x80 up.
 * to_utf8 passes ASCII through and gathers that run in held_, across calls if need be, until
 * decide settles on UTF-8 or code page 437 and releases it. settle forces the decision when no
 * more bytes are to be awaited.
 */
#include "terminal/output_charset.hpp"

#include <cstdint>

#include "terminal/code_page_437.hpp"
#include "terminal/utf8.hpp"

namespace terminal {

namespace {

// A run that has shown this many well-formed bytes is UTF-8 without waiting for its end.
constexpr std::size_t kLongestHeldRun = 64;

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

// choice_ must be set before append, which reads it to know how to write the held bytes.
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
                decide(
                    utf8::form_of(held_) == utf8::Form::complete ? Choice::utf8 : Choice::code_page,
                    out);
                // The ASCII byte is not yet consumed: i still points at it, and the append after
                // the loop writes it behind the run.
                break;
            }
            out += static_cast<char>(byte);
            ++i;
            continue;
        }
        held_ += static_cast<char>(byte);
        ++i;
        // C3 A9 before a letter is complete, hence UTF-8; E9 before a letter is cut short, hence
        // code page 437.
        const utf8::Form form = utf8::form_of(held_);
        if (form == utf8::Form::invalid) {
            decide(Choice::code_page, out);
        } else if (form == utf8::Form::complete && held_.size() >= kLongestHeldRun) {
            decide(Choice::utf8, out);
        }
    }
    // If still undecided, the loop has used every byte and this appends nothing.
    append(bytes.substr(i), out);
    return out;
}

// With nothing held the choice stays open for later output.
std::string OutputCharset::settle() {
    std::string out;
    if (choice_ == Choice::undecided && !held_.empty()) {
        decide(utf8::form_of(held_) == utf8::Form::complete ? Choice::utf8 : Choice::code_page,
               out);
    }
    return out;
}

}  // namespace terminal
