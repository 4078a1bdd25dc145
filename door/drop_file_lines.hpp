#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "door/drop_file_record.hpp"

// What the drop-file readers share: a file's numbered lines with the messages that name one, and
// the small tests of a line that tell the kinds apart.

namespace door {

// The lines of a drop file as its reader takes them, with the messages that name a line.
class DropFileLines {
  public:
    // `kind` and `lines_it_has` complete the message for a missing line ("a DOOR.SYS file has
    // 31 or 52 lines").
    DropFileLines(std::string_view text, const std::string& path, std::string kind,
                  std::string lines_it_has);

    // Line `line` (from 1) without its line end and the blanks around it; refused when missing.
    std::string_view text(int line) const;
    // A whole number from `least` to `most`, or the refusal that says what `what` must be.
    int number(int line, const std::string& what, int least, int most) const;
    DropFileError refusal(int line, const std::string& problem) const;
    // Line `line` in double quotes as a message shows it: unprintable bytes spelt out, and a
    // line of a file that is no drop file at all cut short.
    std::string quoted(int line) const;

  private:
    std::vector<std::string_view> lines_;
    std::string path_;
    std::string kind_;
    std::string lines_it_has_;
};

// ASCII letters in upper case, as DOS wrote names and words that are spelt in any case.
std::string upper_case(std::string_view text);

// Whether the text is one or more of the digits 0 to 9 and nothing else.
bool all_digits(std::string_view text);

// Line `line` (from 1) of a file's text, without its line end; empty when there is none. For a
// look at the lines before the kind, and so the reader, is known.
std::string_view line_of(std::string_view text, int line);

// "COM1" or "COM1:", as DOOR.SYS (line 1) and DORINFOn.DEF (line 4) name the caller's port.
bool names_a_port(std::string_view line);

}  // namespace door
