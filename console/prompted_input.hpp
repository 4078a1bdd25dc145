#pragma once

#include <string>
#include <string_view>

#include "console/console_flags.hpp"
#include "console/reply_reader.hpp"
#include "console/screen_state.hpp"

// The question operation: prompt, reply, line end, scan; a reply of the wrong form is refused
// with "Redo from start" and the question is asked again until one scans. Reading the reply is a
// ReplyReader's part, scanning it reply_scanner's.

namespace console {

// The question operation: prompt, reply, line end, scan; a reply of the wrong form is refused
// with "Redo from start" and the question is asked again until one scans.
class Questions {
  public:
    Questions(ScreenState& screen, ReplyReader& replies, ConsoleFlags flags)
        : screen_(screen), replies_(replies), flags_(flags) {}

    std::string text_question(std::string_view prompt);
    float numeric_question(std::string_view prompt);

  private:
    std::string ask(std::string_view prompt);
    void refuse(std::string_view failure_text);

    ScreenState& screen_;
    ReplyReader& replies_;
    ConsoleFlags flags_;
};

}  // namespace console
