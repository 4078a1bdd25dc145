#include "questionnaire/program.hpp"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <string_view>
#include <thread>

#include "console/console_flags.hpp"
#include "console/error_messages.hpp"
#include "console/line_editor.hpp"
#include "console/prompted_input.hpp"
#include "console/screen_state.hpp"
#include "host/error_report.hpp"
#include "host/file_channel.hpp"
#include "host/program_end.hpp"
#include "host/shell_runner.hpp"
#include "platform/locale.hpp"
#include "platform/posix_file_system.hpp"
#include "platform/process_runner.hpp"
#include "platform/signal_events.hpp"
#include "platform/standard_streams.hpp"
#include "platform/terminal_device.hpp"
#include "questionnaire/dialogue.hpp"
#include "questionnaire/settings.hpp"
#include "questionnaire/statements.hpp"
#include "terminal/keyboard.hpp"
#include "terminal/screen_renderer.hpp"
#include "terminal/teletype_renderer.hpp"
#include "terminal/terminal_profile.hpp"

namespace questionnaire {

namespace {

using namespace std::chrono_literals;

std::string_view environment_value(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string_view{} : std::string_view{value};
}

terminal::GlyphEncoding glyph_encoding(Charset charset, const terminal::TerminalProfile& profile) {
    switch (charset) {
        case Charset::code_page:
            return terminal::GlyphEncoding::code_page;
        case Charset::utf8:
            return terminal::GlyphEncoding::utf8;
        case Charset::automatic:
            break;
    }
    if (profile.raw_code_page) return terminal::GlyphEncoding::code_page;
    return platform::locale_is_utf8() ? terminal::GlyphEncoding::utf8
                                      : terminal::GlyphEncoding::code_page;
}

std::unique_ptr<terminal::TerminalView> make_view(const terminal::TerminalProfile& profile,
                                                  terminal::GlyphEncoding encoding,
                                                  platform::TerminalDevice& terminal) {
    if (profile.teletype) return std::make_unique<terminal::TeletypeRenderer>(encoding, terminal);
    terminal::RendererOptions options;
    options.profile = &profile;
    options.encoding = encoding;
    options.colour = environment_value("NO_COLOR").empty();
    return std::make_unique<terminal::ScreenRenderer>(options, terminal.size(), terminal);
}

// Around a shell command. On the console the command runs inside the screen, and the terminal
// stays the program's; otherwise the terminal's modes and the pen go back to the host for the
// command.
class TerminalHandover final : public host::ConsoleHandover {
  public:
    TerminalHandover(platform::TerminalDevice* terminal, terminal::TerminalView* view,
                     bool output_is_console)
        : terminal_(terminal), view_(view), output_is_console_(output_is_console) {}

    bool command_inside_screen() const override {
        return output_is_console_ && terminal_ != nullptr && view_ != nullptr;
    }

    void give_back() override {
        if (view_ != nullptr) view_->release();
        if (terminal_ != nullptr) terminal_->give_back();
    }

    std::optional<console::Position> take_back() override {
        if (terminal_ == nullptr) return std::nullopt;
        terminal_->take();
        return std::nullopt;
    }

  private:
    platform::TerminalDevice* terminal_;
    terminal::TerminalView* view_;
    bool output_is_console_;
};

// Prints made with no channel selected, and the screen devices, go to the screen model.
class ScreenPrinter final : public host::ScreenLines {
  public:
    explicit ScreenPrinter(console::ScreenState& screen) : screen_(screen) {}
    void print_text_line(std::string_view text) override { screen_.print_text_line(text); }

  private:
    console::ScreenState& screen_;
};

class ChannelFiles final : public host::OpenFiles {
  public:
    explicit ChannelFiles(host::ChannelTable& channels) : channels_(channels) {}
    void close_all_files() override { channels_.close_all_files(); }

  private:
    host::ChannelTable& channels_;
};

// The end's texts go to standard output at the output position: on the console through the
// view, which then knows what they did to the terminal; as bytes when output is redirected.
class EndTerminal final : public host::EndConsole {
  public:
    EndTerminal(console::ScreenState& screen, terminal::TerminalView* view,
                platform::ByteSink& standard_output, bool output_is_console)
        : screen_(screen),
          view_(view),
          standard_output_(standard_output),
          output_is_console_(output_is_console) {}

    void write_past_screen(std::string_view text) override {
        if (output_is_console_ && view_ != nullptr) {
            view_->write_through(screen_.frame(), text);
        } else {
            standard_output_.write(text);
        }
    }

    // Long enough that keys still being typed when the prompt appears do not answer it.
    void pause() override { std::this_thread::sleep_for(500ms); }

  private:
    console::ScreenState& screen_;
    terminal::TerminalView* view_;
    platform::ByteSink& standard_output_;
    bool output_is_console_;
};

// What a run holds from start to end: the standard streams, the terminal with its view and
// keyboard, and the screen model.
class Runtime {
  public:
    Runtime(const Settings& settings, platform::SignalEvents& signals,
            platform::StandardOutput& standard_output);

    // Runs the dialogue and the end sequence.
    host::ProcessExit run();

  private:
    // The terminal changed size: draw the whole screen again.
    void redraw() {
        view_->resize(terminal_->size());
        screen_->present();
    }

    const Settings& settings_;
    platform::SignalEvents& signals_;
    platform::StandardOutput& standard_output_;
    console::ConsoleFlags flags_;
    platform::StandardInput standard_input_;
    std::unique_ptr<platform::TerminalDevice> terminal_;
    std::unique_ptr<terminal::TerminalView> view_;
    std::unique_ptr<console::ScreenState> screen_;
    std::unique_ptr<terminal::Keyboard> keyboard_;
    // A terminating signal that came while the program started.
    int signal_at_start_ = 0;
};

Runtime::Runtime(const Settings& settings, platform::SignalEvents& signals,
                 platform::StandardOutput& standard_output)
    : settings_(settings),
      signals_(signals),
      standard_output_(standard_output),
      flags_{platform::is_console(0), platform::is_console(1)},
      standard_input_(signals) {
    signals_.set_crash_reports(host::crash_reports());
    terminal_ =
        platform::TerminalDevice::open_console(flags_.input_is_console, flags_.output_is_console);
    const terminal::TerminalProfile& profile =
        terminal::profile_for_term(environment_value("TERM"), !environment_value("TMUX").empty());
    const terminal::GlyphEncoding encoding = glyph_encoding(settings_.charset, profile);
    console::ScreenSetup setup;
    setup.mode =
        flags_.output_is_console ? console::OutputMode::screen : console::OutputMode::stream;
    if (terminal_) {
        // No signal keys from here on: Ctrl-C is a key for the line editor.
        terminal_->take();
        view_ = make_view(profile, encoding, *terminal_);
        signals_.set_crash_reset(terminal_->fd(), view_->reset_sequence(),
                                 &terminal_->modes_found());
        const platform::TerminalSize size = terminal_->size();
        setup.geometry = console::geometry_for_console(size.cols, size.rows);
    }

    if (flags_.input_is_console && terminal_) {
        terminal::DecoderOptions decoding;
        decoding.erase = terminal_->erase_character();
        decoding.utf8 = encoding == terminal::GlyphEncoding::utf8;
        keyboard_ = std::make_unique<terminal::Keyboard>(0, decoding, profile.escape_timeout,
                                                         signals_, [this] { redraw(); });
    }
    screen_ = std::make_unique<console::ScreenState>(setup, view_.get(), standard_output_);
}

host::ProcessExit Runtime::run() {
    console::LineEditor editor(*screen_, flags_, keyboard_.get(), &standard_input_);
    console::Questions questions(*screen_, editor, flags_);
    // A command inside the screen gets the keys as typed, on a terminal with the console's modes.
    platform::PseudoTerminalConsole command_console;
    if (keyboard_) command_console.keys_fd = keyboard_->fd();
    if (terminal_) {
        command_console.modes = terminal_->modes_found();
        command_console.on_resize = [this] { redraw(); };
    }
    platform::PosixProcessRunner processes(signals_, command_console);
    TerminalHandover handover(terminal_.get(), view_.get(), flags_.output_is_console);
    host::ShellRunner shell(*screen_, handover, processes);
    platform::PosixFileSystem files;
    ScreenPrinter screen_printer(*screen_);
    host::ChannelTable channels(files, screen_printer);
    host::StatementAddress statement;
    Statements statements(*screen_, questions, channels, shell, statement);

    ChannelFiles open_files(channels);
    EndTerminal end_terminal(*screen_, view_.get(), standard_output_, flags_.output_is_console);
    host::ProgramEnd ending(
        {*screen_, flags_, open_files, end_terminal, keyboard_.get(), handover, statement});
    if (signal_at_start_ != 0) return ending.after_signal(signal_at_start_);
    host::ProcessExit exit = ending.run([&] { run_dialogue(statements, settings_); });
    // A signal that came after the program's last wait still ends it as that signal does.
    if (exit.signal_number == 0) exit.signal_number = signals_.take().terminate;
    return exit;
}

}  // namespace

int run_program() {
    Settings settings;
    try {
        settings = load_settings("aldoran.ini");
    } catch (const SettingsError& error) {
        std::fprintf(stderr, "aldoran: %s\n", error.what());
        return 78;
    }

    platform::SignalEvents signals;
    platform::StandardOutput standard_output;
    std::unique_ptr<Runtime> runtime;
    try {
        runtime = std::make_unique<Runtime>(settings, signals, standard_output);
    } catch (const std::bad_alloc&) {
        // No file is open yet and the screen was never used: the message is all there is.
        constexpr console::ErrorNumber kOutOfMemory = console::ErrorNumber::out_of_memory;
        standard_output.write(host::start_up_failure_report(console::error_message(kOutOfMemory)));
        return console::number_of(kOutOfMemory);
    }
    const host::ProcessExit exit = runtime->run();
    runtime.reset();  // nothing is left open when a signal ends the process
    if (exit.signal_number != 0) platform::SignalEvents::die_by(exit.signal_number);
    return exit.status;
}

}  // namespace questionnaire
