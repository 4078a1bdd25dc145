#pragma once

#include <memory>
#include <optional>
#include <string>

#include "console/console_flags.hpp"
#include "console/screen_state.hpp"
#include "door/caller_link.hpp"
#include "door/drop_file.hpp"
#include "host/operator_lines.hpp"
#include "host/program_end.hpp"
#include "platform/console_link.hpp"
#include "platform/event_loop.hpp"
#include "platform/link_codec.hpp"
#include "platform/standard_streams.hpp"
#include "platform/terminal_device.hpp"
#include "program/run_environment.hpp"
#include "questionnaire/settings.hpp"
#include "store/application_store.hpp"
#include "terminal/ansi_probe.hpp"
#include "terminal/keyboard.hpp"
#include "terminal/terminal_profile.hpp"

// What a run holds from start to end: the standard streams, the console's link with its view
// and keyboard, and the screen model. With a store, the run's application is filed there once
// the run has ended.

namespace program {

class Runtime {
  public:
    Runtime(const questionnaire::Settings& settings, const std::optional<door::DropFile>& drop,
            const RunEnvironment& environment, platform::EventLoop& loop,
            platform::StandardOutput& standard_output, host::OperatorLines& operator_lines,
            store::ApplicationStore* store);
    ~Runtime() { loop_.set_listener(nullptr); }
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    // Runs the dialogue and the end sequence.
    host::ProcessExit run();

  private:
    // The steps of the start, in their order.
    void open_caller_link(bool ascii_caller);
    void open_terminal(bool ascii_caller);
    void make_keyboard(const std::optional<door::DropFile>& drop);
    void make_screen();

    terminal::GlyphEncoding encoding_for(const terminal::TerminalProfile& profile) const;
    platform::TerminalSize console_size() const {
        if (link_size_) return *link_size_;
        return terminal_ ? terminal_->size() : platform::TerminalSize{};
    }
    void set_time_limits(const std::optional<door::DropFile>& drop);
    // Before the first frame: the caller's answers to the greeting, so that the frame is drawn
    // for its terminal and size.
    void await_caller_answers();
    void on_console_event(const platform::Event& event);
    // Draws what a console event changed, once there is a screen on the console to change.
    void present_again();
    // The caller named its terminal: read and draw it that way from now on.
    void use_terminal_type(const std::string& name);
    void show_as(const terminal::TerminalProfile& profile);
    // A new view of the caller's terminal, for its profile and what its link carries.
    void redraw_for_caller();
    // Whether a line for the operator would show apart from the screen.
    bool operator_apart() const;
    void file_application(const host::EndCause& cause, bool answers_complete);
    // The caller's socket at the end of a run that neither a signal nor the caller ended.
    void let_the_caller_go();

    const questionnaire::Settings& settings_;
    const RunEnvironment& environment_;
    platform::EventLoop& loop_;
    platform::StandardOutput& standard_output_;
    host::OperatorLines& operator_lines_;
    console::ConsoleFlags flags_;
    platform::StandardInput standard_input_;
    std::unique_ptr<platform::LinkCodec> codec_;
    // Between the codec and the link of a caller the door greets: does its terminal have ANSI?
    std::unique_ptr<terminal::AnsiProbe> probe_;
    // The name the caller's client gave its terminal, once it has.
    std::optional<std::string> terminal_type_;
    // On a caller's socket there is no terminal device: the link is the console.
    std::unique_ptr<door::CallerSocket> caller_;
    // A drop file says a board started the door, and takes the caller back after it.
    bool board_keeps_the_socket_;
    std::unique_ptr<platform::TerminalDevice> terminal_;
    std::unique_ptr<platform::ConsoleLink> link_;
    std::unique_ptr<door::ReplaceableView> view_;
    const terminal::TerminalProfile* profile_ = nullptr;
    console::ScreenSetup setup_;
    std::unique_ptr<console::ScreenState> screen_;
    std::unique_ptr<terminal::Keyboard> keyboard_;
    // The size the link last reported; until then the terminal device's own.
    std::optional<platform::TerminalSize> link_size_;
    // The board said the caller has plain ASCII only: the dialogue as lines.
    bool plain_ascii_ = false;
    // The caller's client refused 8-bit bytes: the glyphs as ASCII, on whatever terminal it is.
    bool seven_bit_link_ = false;
    // The terminal is a command's (inherited streams) until it is taken back.
    bool handed_over_ = false;
    // When a caller who has not answered the greeting is drawn for without its answers.
    std::optional<platform::EventLoop::Clock::time_point> answers_due_;
    // The dialogue has begun: console events may draw on the screen from now on.
    bool dialogue_started_ = false;
    store::ApplicationStore* store_;
    // The time limit that let the caller go, if one did.
    std::optional<platform::ConsoleLink::TimeUp> time_up_;
};

}  // namespace program
