#pragma once

#include <string>
#include <string_view>

// The character set of one command's output, decided once at its first non-ASCII bytes: UTF-8
// when that first run of bytes above 0x7F is well-formed UTF-8, code page 437 otherwise. Deciding
// per sequence instead would tear code page 437 art apart, where pairs such as CD BB (a double
// line and its corner) happen to be valid UTF-8. The output is handed on as UTF-8 either way.

namespace terminal {

class OutputCharset {
  public:
    enum class Choice { undecided, utf8, code_page };

    // The bytes as UTF-8. The first non-ASCII run is held back until it can be judged: until an
    // ASCII byte ends it, it stops being a valid UTF-8 beginning, or settle() is called.
    std::string to_utf8(std::string_view bytes);
    // The output has paused or ended: a run still held back is judged on what came.
    std::string settle();

    Choice choice() const { return choice_; }

  private:
    void decide(Choice choice, std::string& out);
    void append(std::string_view bytes, std::string& out) const;

    Choice choice_ = Choice::undecided;
    std::string held_;  // the first non-ASCII run, so far
};

}  // namespace terminal
