/*
 * Asks a question over and over until the scanner accepts the reply. Each round writes the prompt,
 * reads a line, ends that line on the output and scans it; a refusal writes its message and the
 * loop starts again, with no limit on the rounds.
 */
#include "console/prompted_input.hpp"

#include <new>

#include "console/reply_scanner.hpp"

namespace console {

std::string Questions::ask(std::string_view prompt) {
    screen_.write_text(prompt);
    std::string reply = replies_.read_reply_line();
    screen_.new_line();
    // The line end above went to the redirected output; the console's screen needs its own.
    if (screen_.mode() == OutputMode::stream && flags_.input_is_console) screen_.screen_new_line();
    return reply;
}

void Questions::refuse(std::string_view failure_text) {
    // ask has already ended the reply's line, so this leaves an empty line above the message.
    screen_.new_line();
    if (!failure_text.empty()) {
        screen_.write_text(failure_text);
        screen_.new_line();
    }
    screen_.write_text("Redo from start");
    screen_.new_line();
}

std::string Questions::text_question(std::string_view prompt) {
    for (;;) {
        const std::string reply = ask(prompt);
        // Memory running out in the scan counts as a refused reply; in ask, outside the try, it
        // leaves the loop.
        try {
            if (std::optional<std::string> answer = scan_text_reply(reply))
                return std::move(*answer);
            refuse("");
        } catch (const std::bad_alloc&) {
            refuse("Out of string space");
        }
    }
}

float Questions::numeric_question(std::string_view prompt) {
    for (;;) {
        const NumberReply scanned = scan_number_reply(ask(prompt));
        if (scanned.accepted) return scanned.value;
        refuse(scanned.failure_text);
    }
}

}  // namespace console
