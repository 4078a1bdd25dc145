#pragma once

#include <string>

// Where a question gets its reply line, as an interface: the line editor on a console, or a
// test's fake.

namespace console {

// Where a question gets its reply line: 0 to 255 bytes, none of them zero, no line end.
class ReplyReader {
  public:
    virtual ~ReplyReader() = default;
    virtual std::string read_reply_line() = 0;
};

}  // namespace console
