#include "program/host_adapters.hpp"

namespace program {

using namespace std::chrono_literals;

bool TerminalHandover::command_inside_screen() const {
    // A caller's socket has no terminal device, and is always the screen's.
    return output_is_console_ && view_ != nullptr;
}

void TerminalHandover::give_back() {
    if (view_ != nullptr) view_->release();
    if (terminal_ != nullptr) terminal_->give_back();
    handed_over_ = true;
}

std::optional<console::Position> TerminalHandover::take_back() {
    handed_over_ = false;
    if (terminal_ != nullptr) terminal_->take();
    return std::nullopt;
}

void EndTerminal::write_past_screen(std::string_view text) {
    if (output_is_console_ && view_ != nullptr) {
        view_->write_through(screen_.frame(), text);
    } else {
        standard_output_.write(text);
    }
}

void EndTerminal::pause() {
    // Long enough that keys still being typed as the run ends have come before the prompt
    // appears, to be dropped. A signal cuts it short; the key's wait that follows acts on it.
    loop_.wait({}, platform::EventLoop::Clock::now() + 500ms);
}

}  // namespace program
