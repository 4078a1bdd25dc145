#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "terminal/key.hpp"

// Turns the bytes a terminal sends into keys. It only names keys; what a key does is the line
// editor's business. It never reads a clock: an escape sequence cut short leaves it "partial",
// and the caller decides when the wait is over (force). A UTF-8 character cut short is only
// waited for: its remaining bytes complete it however late they come.

namespace terminal {

struct DecoderOptions {
    // The terminal's erase character (termios VERASE), delivered as Backspace, the character 8.
    // 0 means the terminal has none.
    std::uint8_t erase = 0x7f;
    // false: bytes 0x80-0xFF are code page 437 characters as they are (PC-ANSI callers, or a
    // locale that is not UTF-8).
    bool utf8 = true;
};

class KeyDecoder {
  public:
    enum class Status { key, nothing, partial };

    explicit KeyDecoder(DecoderOptions options = {});

    // Appends bytes read from the terminal.
    void feed(std::string_view bytes);
    // The next key; nothing when every byte is used up or the bytes left are the beginning of a
    // UTF-8 character; partial when they are the start of an escape sequence still coming.
    Status next(Key& key);
    // The wait for the rest of a partial sequence is over: the bytes received so far are taken as
    // they are. A lone Esc becomes the character 27, Esc and one byte the Alt form of that byte,
    // Esc and the beginning of a UTF-8 character an Esc, the character still awaited; a longer
    // piece of a sequence is dropped. The beginning of a UTF-8 character alone is kept.
    void force();
    // Throws away everything received and not yet decoded.
    void clear();
    bool empty() const;

  private:
    enum class Outcome : std::uint8_t { key, ignored, partial, incomplete_character };
    struct Step {
        Outcome outcome;
        std::size_t length;  // bytes used up
        bool carriage_return = false;
    };

    Step decode(std::string_view in, Key& key) const;
    Step decode_escape(std::string_view in, Key& key) const;
    Step decode_utf8(std::string_view in, Key& key) const;
    Step decode_csi(std::string_view in, std::size_t start, std::uint8_t alt, Key& key) const;
    Step decode_ss3(std::string_view in, std::size_t start, std::uint8_t alt, Key& key) const;
    Step resolve_forced(std::string_view in, Key& key) const;
    std::uint8_t single_byte(std::uint8_t byte) const;
    void consume(std::size_t length);

    DecoderOptions options_;
    std::string buffer_;
    std::size_t start_ = 0;       // bytes of buffer_ already decoded
    std::size_t forced_end_ = 0;  // bytes after start_ that force() said to take as they are
    bool after_carriage_return_ = false;  // a LF or NUL that comes next belongs to that Enter
};

}  // namespace terminal
