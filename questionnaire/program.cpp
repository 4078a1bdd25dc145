#include "questionnaire/program.hpp"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>

#include "console/console_flags.hpp"
#include "console/line_editor.hpp"
#include "console/prompted_input.hpp"
#include "console/screen_state.hpp"
#include "host/error_report.hpp"
#include "host/file_channel.hpp"
#include "host/run_time_error.hpp"
#include "host/shell_runner.hpp"
#include "platform/keyboard.hpp"
#include "platform/locale.hpp"
#include "platform/posix_file_system.hpp"
#include "platform/process_runner.hpp"
#include "platform/screen_renderer.hpp"
#include "platform/signal_events.hpp"
#include "platform/standard_streams.hpp"
#include "platform/teletype_renderer.hpp"
#include "platform/terminal_device.hpp"
#include "platform/terminal_profile.hpp"
#include "questionnaire/dialogue.hpp"
#include "questionnaire/settings.hpp"
#include "questionnaire/statements.hpp"

namespace questionnaire {

namespace {

using namespace std::chrono_literals;

std::string_view environment_value(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string_view{} : std::string_view{value};
}

platform::GlyphEncoding glyph_encoding(Charset charset, const platform::TerminalProfile& profile) {
    switch (charset) {
        case Charset::code_page:
            return platform::GlyphEncoding::code_page;
        case Charset::utf8:
            return platform::GlyphEncoding::utf8;
        case Charset::automatic:
            break;
    }
    if (profile.raw_code_page) return platform::GlyphEncoding::code_page;
    return platform::locale_is_utf8() ? platform::GlyphEncoding::utf8
                                      : platform::GlyphEncoding::code_page;
}

std::unique_ptr<platform::TerminalView> make_view(const platform::TerminalProfile& profile,
                                                  platform::GlyphEncoding encoding,
                                                  platform::TerminalDevice& terminal) {
    if (profile.teletype) return std::make_unique<platform::TeletypeRenderer>(encoding, terminal);
    platform::RendererOptions options;
    options.profile = &profile;
    options.encoding = encoding;
    options.colour = environment_value("NO_COLOR").empty();
    return std::make_unique<platform::ScreenRenderer>(options, terminal.size(), terminal);
}

// Around a shell command. On the console the command runs inside the screen, and the terminal
// stays the program's; otherwise the terminal's modes and the pen go back to the host for the
// command, and afterwards the terminal is asked where the command left its cursor.
class TerminalHandover final : public host::ConsoleHandover {
  public:
    TerminalHandover(platform::TerminalDevice* terminal, platform::TerminalView* view,
                     platform::Keyboard* keyboard, bool output_is_console)
        : terminal_(terminal),
          view_(view),
          keyboard_(keyboard),
          output_is_console_(output_is_console) {}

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
        if (keyboard_ == nullptr || !output_is_console_) return std::nullopt;
        const auto where = keyboard_->query_cursor_position(*terminal_, 500ms);
        if (!where) return std::nullopt;
        return console::Position{where->first, where->second};
    }

  private:
    platform::TerminalDevice* terminal_;
    platform::TerminalView* view_;
    platform::Keyboard* keyboard_;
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
    const console::ConsoleFlags flags{platform::is_console(0), platform::is_console(1)};
    platform::StandardOutput standard_output;
    platform::StandardInput standard_input(signals);

    const auto terminal =
        platform::TerminalDevice::open_console(flags.input_is_console, flags.output_is_console);
    const platform::TerminalProfile& profile =
        platform::profile_for_term(environment_value("TERM"), !environment_value("TMUX").empty());
    const platform::GlyphEncoding encoding = glyph_encoding(settings.charset, profile);
    std::unique_ptr<platform::TerminalView> view;
    console::ScreenSetup setup;
    setup.mode =
        flags.output_is_console ? console::OutputMode::screen : console::OutputMode::stream;
    if (terminal) {
        terminal->take();
        view = make_view(profile, encoding, *terminal);
        signals.set_crash_reset(terminal->fd(), view->reset_sequence(), &terminal->modes_found());
        const platform::TerminalSize size = terminal->size();
        setup.geometry = console::geometry_for_console(size.cols, size.rows);
    }

    std::unique_ptr<console::ScreenState> screen;
    std::unique_ptr<platform::Keyboard> keyboard;
    const auto redraw_after_resize = [&] {
        view->resize(terminal->size());
        screen->present();
    };
    if (flags.input_is_console && terminal) {
        platform::DecoderOptions decoding;
        decoding.erase = terminal->erase_character();
        decoding.utf8 = encoding == platform::GlyphEncoding::utf8;
        keyboard = std::make_unique<platform::Keyboard>(0, decoding, profile.escape_timeout,
                                                        signals, redraw_after_resize);
        if (!profile.teletype) {
            if (const auto where = keyboard->query_cursor_position(*terminal, 200ms)) {
                setup.start = {where->first, where->second};
            }
        }
    }
    screen = std::make_unique<console::ScreenState>(setup, view.get(), standard_output);

    console::LineEditor editor(*screen, flags, keyboard.get(), &standard_input);
    console::Questions questions(*screen, editor, flags);
    // A command inside the screen gets the keys as typed, on a terminal with the console's modes.
    platform::PseudoTerminalConsole command_console;
    if (keyboard) command_console.keys_fd = keyboard->fd();
    if (terminal) {
        command_console.modes = terminal->modes_found();
        command_console.on_resize = redraw_after_resize;
    }
    platform::PosixProcessRunner processes(signals, command_console);
    TerminalHandover handover(terminal.get(), view.get(), keyboard.get(), flags.output_is_console);
    host::ShellRunner shell(*screen, handover, processes);
    platform::PosixFileSystem files;
    ScreenPrinter screen_printer(*screen);
    host::ChannelTable channels(files, screen_printer);
    host::StatementAddress statement;
    Statements statements(*screen, questions, channels, shell, statement);

    // Text written to standard output past the screen model, at its output position.
    auto write_past_model = [&](std::string_view text) {
        if (flags.output_is_console && view) {
            view->write_through(screen->frame(), text);
        } else {
            standard_output.write(text);
        }
    };

    auto report = [&](int number) {
        write_past_model(host::error_report(number, statement));
        screen->skip_line();
        screen->skip_line();
    };

    int terminating_signal = 0;
    try {
        run_dialogue(statements, settings);
    } catch (const host::EndStatement&) {
    } catch (const host::RunTimeError& error) {
        report(error.number);
    } catch (const host::BreakKey&) {
        write_past_model("*Break*");
    } catch (const platform::Interrupted& interrupted) {
        terminating_signal = interrupted.signal_number;
    }

    // Every line printed reaches its file, whichever way the run ended.
    for (;;) {
        try {
            channels.close_all_files();
            break;
        } catch (const host::RunTimeError& error) {
            report(error.number);
        }
    }

    screen->restore_console();
    if (view) view->release();
    if (terminal) terminal->give_back();
    if (terminating_signal != 0) platform::SignalEvents::die_by(terminating_signal);
    return 0;
}

}  // namespace questionnaire
