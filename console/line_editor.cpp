#include "console/line_editor.hpp"

#include "host/run_time_error.hpp"

namespace console {

namespace {

constexpr std::size_t kLongestReply = 255;

}  // namespace

void LineEditor::put(std::string& reply, std::uint8_t byte) {
    if (reply.size() >= kLongestReply) {
        screen_.bell();
        return;
    }
    reply += static_cast<char>(byte);
    if (echo()) screen_.screen_write_char(byte);
}

void LineEditor::take_back(std::string& reply) {
    if (reply.empty()) return;
    reply.pop_back();
    if (!echo()) return;
    screen_.step_left();
    screen_.screen_write_char(' ');
    screen_.step_left();
}

std::string LineEditor::finish(std::string reply) {
    if (screen_.mode() == OutputMode::stream) screen_.write_text(reply);
    return reply;
}

std::string LineEditor::read_from_console() {
    std::string reply;
    for (;;) {
        screen_.set_cursor(CursorShape::underline);
        screen_.present();
        const platform::Key key = keys_->read_key();
        screen_.set_cursor(CursorShape::hidden);
        if (key.name != platform::KeyName::character || key.modifiers != 0) continue;
        switch (key.code) {
            case 13:
                return finish(std::move(reply));
            case 3:
                host::end_by_break();
            case 8:
                take_back(reply);
                break;
            default:
                if (key.code >= 32) put(reply, key.code);
                break;
        }
    }
}

std::string LineEditor::read_from_input() {
    std::string reply;
    for (;;) {
        if (flags_.output_is_console && !input_->byte_ready()) screen_.present();
        const std::optional<std::uint8_t> byte = input_->read_byte();
        if (!byte) host::report_fatal_error(62);
        switch (*byte) {
            case 13:
                return finish(std::move(reply));
            case 10:
                break;
            case 8:
                take_back(reply);
                break;
            case 0:
                put(reply, 254);
                break;
            default:
                put(reply, *byte);
                break;
        }
    }
}

std::string LineEditor::read_reply_line() {
    // A prompt that ended at the right edge: the reply begins on the next row.
    if (echo() && screen_.in_pending_wrap()) {
        screen_.screen_write_char(' ');
        screen_.step_left();
    }
    return flags_.input_is_console ? read_from_console() : read_from_input();
}

}  // namespace console
