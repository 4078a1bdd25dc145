#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Stands between a command's output and libvterm's parser (version 0.1.4, in UTF-8 mode), which
// does not survive everything: more than 16 numbers in one CSI sequence are written past its
// array of them, REP (CSI b) before any character repeats nothing for ever, and its UTF-8 decoder
// writes past its buffer when a character cut short (by a control, or at the end of a write) is
// followed by another; it takes a C1 control written in UTF-8 for a character of width -1, which
// moves the cursor off the grid; it answers a status request it does not know by reading a number
// as a string pointer; it wraps the line for a combining mark that starts a write after a glyph
// in the last column. The guard follows the parser's states byte by byte, holds each CSI
// sequence until its end and hands it on only when it is safe, and hands on text as whole,
// well-formed characters, each broken one as U+FFFD (which the decoder would have made of it),
// without C1 controls and without the marks that join the glyph before them. Device control
// strings are dropped. Everything else goes through as it came. The state lasts across calls, so
// a sequence or a character split between reads is judged whole.

namespace terminal {

class VtermInputGuard {
  public:
    // More numbers than the parser has room for.
    static constexpr int max_parameters = 16;
    // A number above this is read as this: a count or position beyond any screen means the same,
    // and the parser's arithmetic overflows on long runs of digits.
    static constexpr long max_value = 65535;
    // No sane sequence is longer; a longer one is dropped rather than held without limit.
    static constexpr std::size_t max_sequence = 256;

    // The bytes to give the parser, appended to out.
    void filter(std::string_view bytes, std::string& out);
    std::string filter(std::string_view bytes) {
        std::string out;
        filter(bytes, out);
        return out;
    }

  private:
    enum class State : std::uint8_t {
        normal,
        escape,
        csi,
        string,  // an operating system command, passed on
        escape_in_string,
        device_string,  // a device control string, dropped
        escape_in_device_string,
    };
    enum class CsiPart : std::uint8_t { leader, numbers, intermediates };

    void csi_byte(std::uint8_t c, std::string& out);
    // Text above 0x7F: held until it is a whole character or cannot be one.
    void text_byte(char byte, std::string& out);
    // What is held of a character is broken off.
    void break_character(std::string& out);
    void end_csi(bool pass, std::string& out);

    State state_ = State::normal;
    CsiPart part_ = CsiPart::leader;
    std::string held_;       // the CSI sequence so far, from its '['
    std::string character_;  // the start of a UTF-8 character in text
    std::size_t digits_start_ = 0;
    long value_ = 0;
    int parameters_ = 1;
    bool dropping_ = false;
};

}  // namespace terminal
