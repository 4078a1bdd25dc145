#include "questionnaire/program.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <string_view>

#include "console/console_flags.hpp"
#include "console/error_messages.hpp"
#include "console/line_editor.hpp"
#include "console/prompted_input.hpp"
#include "console/screen_state.hpp"
#include "host/error_report.hpp"
#include "host/file_channel.hpp"
#include "host/program_end.hpp"
#include "host/shell_runner.hpp"
#include "platform/console_link.hpp"
#include "platform/event_loop.hpp"
#include "platform/link_codec.hpp"
#include "platform/locale.hpp"
#include "platform/posix_file_system.hpp"
#include "platform/process_runner.hpp"
#include "platform/signal_events.hpp"
#include "platform/socket.hpp"
#include "platform/standard_error.hpp"
#include "platform/standard_streams.hpp"
#include "platform/terminal_device.hpp"
#include "questionnaire/caller_link.hpp"
#include "questionnaire/dialogue.hpp"
#include "questionnaire/door32.hpp"
#include "questionnaire/settings.hpp"
#include "questionnaire/statements.hpp"
#include "terminal/keyboard.hpp"
#include "terminal/screen_renderer.hpp"
#include "terminal/teletype_renderer.hpp"
#include "terminal/telnet_codec.hpp"
#include "terminal/terminal_profile.hpp"

namespace questionnaire {

namespace {

using namespace std::chrono_literals;

// The exit status of settings the program cannot run with, as for a configuration error.
constexpr int kBadSettingsStatus = 78;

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
    // A terminal of another character set would show code page 437 bytes as its own letters.
    return platform::user_locale_is_utf8() ? terminal::GlyphEncoding::utf8
                                           : terminal::GlyphEncoding::ascii;
}

// On a caller's socket the board's locale says nothing about the caller's terminal: its profile
// decides, and UTF-8 is the form of the terminals that do not take code page 437 bytes.
terminal::GlyphEncoding caller_glyph_encoding(Charset charset,
                                              const terminal::TerminalProfile& profile) {
    if (charset == Charset::automatic && !profile.raw_code_page) {
        return terminal::GlyphEncoding::utf8;
    }
    return glyph_encoding(charset, profile);
}

// Keys cross a network from a caller: a lone Esc waits as long as the PC-ANSI profile's.
std::chrono::milliseconds caller_escape_timeout(const terminal::TerminalProfile& profile) {
    return std::max(profile.escape_timeout, terminal::profile_for_term("").escape_timeout);
}

std::unique_ptr<terminal::TerminalView> make_view(const terminal::TerminalProfile& profile,
                                                  terminal::GlyphEncoding encoding,
                                                  platform::TerminalSize size,
                                                  platform::ByteSink& console) {
    if (profile.teletype) return std::make_unique<terminal::TeletypeRenderer>(encoding, console);
    terminal::RendererOptions options;
    options.profile = &profile;
    options.encoding = encoding;
    options.colour = environment_value("NO_COLOR").empty();
    return std::make_unique<terminal::ScreenRenderer>(options, size, console);
}

// Around a shell command. On the console the command runs inside the screen, and the terminal
// stays the program's; otherwise (standard output redirected) the terminal's modes and the pen
// go back to the host for the command, and are taken again afterwards.
class TerminalHandover final : public host::ConsoleHandover {
  public:
    TerminalHandover(platform::TerminalDevice* terminal, terminal::TerminalView* view,
                     bool output_is_console, bool& handed_over)
        : terminal_(terminal),
          view_(view),
          output_is_console_(output_is_console),
          handed_over_(handed_over) {}

    bool command_inside_screen() const override {
        // A caller's socket has no terminal device, and is always the screen's.
        return output_is_console_ && view_ != nullptr;
    }

    void give_back() override {
        if (view_ != nullptr) view_->release();
        if (terminal_ != nullptr) terminal_->give_back();
        handed_over_ = true;
    }

    // Where the command left the cursor is not asked: the screen is never the command's here.
    std::optional<console::Position> take_back() override {
        handed_over_ = false;
        if (terminal_ != nullptr) terminal_->take();
        return std::nullopt;
    }

  private:
    platform::TerminalDevice* terminal_;
    terminal::TerminalView* view_;
    bool output_is_console_;
    bool& handed_over_;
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

// Lines for whoever runs the program, on standard error: after what standard output holds, so
// the two keep their order when they go to one file.
class ErrorLines final : public platform::ByteSink {
  public:
    explicit ErrorLines(platform::EventLoop& loop) : loop_(loop) {}
    void write(std::string_view bytes) override {
        loop_.flush_outputs();
        standard_error_.write(bytes);
    }

  private:
    platform::EventLoop& loop_;
    platform::StandardError standard_error_;
};

// The end's texts go to standard output at the output position: on the console through the
// view, which then knows what they did to the terminal; as bytes when output is redirected.
class EndTerminal final : public host::EndConsole {
  public:
    EndTerminal(console::ScreenState& screen, terminal::TerminalView* view,
                platform::ByteSink& standard_output, bool output_is_console,
                platform::EventLoop& loop)
        : screen_(screen),
          view_(view),
          standard_output_(standard_output),
          output_is_console_(output_is_console),
          loop_(loop) {}

    void write_past_screen(std::string_view text) override {
        if (output_is_console_ && view_ != nullptr) {
            view_->write_through(screen_.frame(), text);
        } else {
            standard_output_.write(text);
        }
    }

    // Long enough that keys still being typed when the prompt appears do not answer it. A
    // signal cuts it short; the key's wait that follows acts on it.
    void pause() override { loop_.wait({}, platform::EventLoop::Clock::now() + 500ms); }

  private:
    console::ScreenState& screen_;
    terminal::TerminalView* view_;
    platform::ByteSink& standard_output_;
    bool output_is_console_;
    platform::EventLoop& loop_;
};

// What a run holds from start to end: the standard streams, the console's link with its view
// and keyboard, and the screen model.
class Runtime {
  public:
    Runtime(const Settings& settings, const std::optional<DropFile>& drop,
            platform::EventLoop& loop, platform::StandardOutput& standard_output);
    ~Runtime() { loop_.set_listener(nullptr); }
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    // Runs the dialogue and the end sequence.
    host::ProcessExit run();

  private:
    void on_console_event(const platform::Event& event);
    platform::TerminalSize console_size() const {
        if (link_size_) return *link_size_;
        return terminal_ ? terminal_->size() : platform::TerminalSize{};
    }
    // The caller named its terminal: read and draw it that way from now on.
    void use_terminal_type(const std::string& name);
    void set_time_limits(const std::optional<DropFile>& drop);

    const Settings& settings_;
    platform::EventLoop& loop_;
    platform::StandardOutput& standard_output_;
    console::ConsoleFlags flags_;
    platform::StandardInput standard_input_;
    std::unique_ptr<platform::LinkCodec> codec_;
    // On a caller's socket there is no terminal device: the link is the console.
    std::unique_ptr<CallerSocket> caller_;
    std::unique_ptr<platform::TerminalDevice> terminal_;
    std::unique_ptr<platform::ConsoleLink> link_;
    std::unique_ptr<ReplaceableView> view_;
    const terminal::TerminalProfile* profile_ = nullptr;
    std::unique_ptr<console::ScreenState> screen_;
    std::unique_ptr<terminal::Keyboard> keyboard_;
    // The size the link last reported; until then the terminal device's own.
    std::optional<platform::TerminalSize> link_size_;
    // The terminal is a command's (inherited streams) until it is taken back.
    bool handed_over_ = false;
};

Runtime::Runtime(const Settings& settings, const std::optional<DropFile>& drop,
                 platform::EventLoop& loop, platform::StandardOutput& standard_output)
    : settings_(settings),
      loop_(loop),
      standard_output_(standard_output),
      flags_{platform::is_console(0), platform::is_console(1)},
      standard_input_(loop),
      caller_(find_caller_socket(drop)) {
    loop_.signals().set_crash_reports(host::crash_reports());
    // An ASCII caller of the board gets the dialogue as lines.
    const bool ascii_caller = drop && drop->emulation == 0;
    if (caller_) {
        flags_ = {true, true};
        if (settings_.telnet) {
            codec_ = std::make_unique<terminal::TelnetCodec>(
                caller_->negotiated() ? terminal::TelnetCodec::Start::inherited
                                      : terminal::TelnetCodec::Start::negotiate);
        } else {
            codec_ = std::make_unique<platform::PassThroughCodec>();
        }
        // Until the caller names its terminal, a bulletin-board caller's.
        profile_ = &terminal::profile_for_term(ascii_caller ? "dumb" : "");
    } else {
        codec_ = std::make_unique<platform::PassThroughCodec>();
        terminal_ = platform::TerminalDevice::open_console(flags_.input_is_console,
                                                           flags_.output_is_console);
        profile_ = ascii_caller ? &terminal::profile_for_term("dumb")
                                : &terminal::profile_for_term(environment_value("TERM"),
                                                              !environment_value("TMUX").empty());
    }
    const terminal::TerminalProfile& profile = *profile_;
    const terminal::GlyphEncoding encoding = caller_
                                                 ? caller_glyph_encoding(settings_.charset, profile)
                                                 : glyph_encoding(settings_.charset, profile);
    console::ScreenSetup setup;
    setup.mode =
        flags_.output_is_console ? console::OutputMode::screen : console::OutputMode::stream;
    if (caller_) {
        platform::ConsoleLink::Descriptors console;
        console.input = caller_->input();
        console.output = caller_->output();
        link_ = std::make_unique<platform::ConsoleLink>(loop_, console, *codec_);
        // Drawn at once at 80x25; a size the caller reports repaints.
        view_ =
            std::make_unique<ReplaceableView>(make_view(profile, encoding, console_size(), *link_));
        loop_.signals().set_crash_reset(caller_->output(), view_->reset_sequence(), nullptr);
    } else if (terminal_) {
        // No signal keys from here on: Ctrl-C is a key for the line editor.
        terminal_->take();
        platform::ConsoleLink::Descriptors console;
        console.input = flags_.input_is_console ? 0 : -1;
        console.output = terminal_->output_fd();
        console.output_may_block = terminal_->output_may_block();
        link_ = std::make_unique<platform::ConsoleLink>(loop_, console, *codec_);
        const platform::TerminalSize size = terminal_->size();
        view_ = std::make_unique<ReplaceableView>(make_view(profile, encoding, size, *link_));
        loop_.signals().set_crash_reset(terminal_->output_fd(), view_->reset_sequence(),
                                        &terminal_->modes_found());
        setup.geometry = console::geometry_for_console(size.cols, size.rows);
    }

    if (flags_.input_is_console && link_) {
        terminal::DecoderOptions decoding;
        // A caller's client sends DEL or Ctrl-H for Backspace; both are taken.
        decoding.erase = terminal_ ? terminal_->erase_character() : std::uint8_t{0x7f};
        decoding.utf8 = encoding == terminal::GlyphEncoding::utf8;
        keyboard_ = std::make_unique<terminal::Keyboard>(
            *link_, decoding, caller_ ? caller_escape_timeout(profile) : profile.escape_timeout);
        set_time_limits(drop);
    }
    screen_ = std::make_unique<console::ScreenState>(setup, view_.get(), standard_output_);
    // Only now is there a screen to draw again; what came before waits in the loop.
    if (view_)
        loop_.set_listener([this](const platform::Event& event) { on_console_event(event); });
}

void Runtime::set_time_limits(const std::optional<DropFile>& drop) {
    platform::ConsoleLink::TimeLimits limits;
    const int idle_seconds = settings_.idle_seconds.value_or(caller_ ? 600 : 0);
    if (idle_seconds > 0) limits.idle = std::chrono::seconds(idle_seconds);
    if (drop)
        limits.end_of_call =
            platform::EventLoop::Clock::now() + std::chrono::minutes(drop->minutes_left);
    limits.on_time_up = [this](platform::ConsoleLink::TimeUp why) {
        if (!view_ || !screen_) return;
        view_->write_through(screen_->frame(), "\r\n" + time_up_notice(why) + "\r\n");
    };
    link_->set_time_limits(std::move(limits));
}

void Runtime::use_terminal_type(const std::string& name) {
    // An ASCII caller stays one; the board said so.
    if (!caller_ || profile_->teletype) return;
    const terminal::TerminalProfile& profile = terminal::profile_for_terminal_type(name);
    if (&profile == profile_) return;
    profile_ = &profile;
    const terminal::GlyphEncoding encoding = caller_glyph_encoding(settings_.charset, profile);
    view_->replace(make_view(profile, encoding, console_size(), *link_), console_size());
    loop_.signals().set_crash_reset(caller_->output(), view_->reset_sequence(), nullptr);
    if (keyboard_) {
        terminal::DecoderOptions decoding;
        decoding.erase = 0x7f;
        decoding.utf8 = encoding == terminal::GlyphEncoding::utf8;
        keyboard_->set_decoding(decoding, caller_escape_timeout(profile));
    }
    if (!handed_over_) screen_->present();
}

void Runtime::on_console_event(const platform::Event& event) {
    using Kind = platform::Event::Kind;
    switch (event.kind) {
        case Kind::resized:
            if (event.size) {
                // A caller's client reports its size at once, mostly the one already drawn for.
                const platform::TerminalSize now = console_size();
                link_size_ = event.size;
                if (event.size->rows == now.rows && event.size->cols == now.cols) return;
            }
            // While a command has the terminal, the first present after it draws everything.
            view_->resize(console_size());
            if (!handed_over_) screen_->present();
            return;
        case Kind::stopping:
            if (handed_over_) return;
            view_->release();
            if (terminal_) terminal_->give_back();
            return;
        case Kind::continued:
            if (handed_over_) return;
            if (terminal_) terminal_->take();
            view_->resize(console_size());
            screen_->present();
            return;
        case Kind::terminal_type:
            use_terminal_type(event.text);
            return;
        default:
            return;
    }
}

host::ProcessExit Runtime::run() {
    console::LineEditor editor(*screen_, flags_, keyboard_.get(), &standard_input_);
    console::Questions questions(*screen_, editor, flags_);
    // A command inside the screen gets the keys as typed, on a terminal with the console's modes.
    platform::PseudoTerminalConsole command_console;
    if (keyboard_) command_console.keys = link_.get();
    if (terminal_) command_console.modes = terminal_->modes_found();
    platform::PosixProcessRunner processes(loop_, command_console);
    TerminalHandover handover(terminal_.get(), view_.get(), flags_.output_is_console, handed_over_);
    host::ShellRunner shell(*screen_, handover, processes);
    platform::PosixFileSystem files;
    ScreenPrinter screen_printer(*screen_);
    host::ChannelTable channels(files, screen_printer);
    host::StatementAddress statement;
    Statements statements(*screen_, questions, channels, shell, statement);

    ChannelFiles open_files(channels);
    EndTerminal end_terminal(*screen_, view_.get(), standard_output_, flags_.output_is_console,
                             loop_);
    ErrorLines error_lines(loop_);
    // Under inetd standard error is the caller's socket too: such a line would reach the caller
    // past telnet and the screen.
    const bool errors_apart =
        caller_ ? !platform::same_open_file(2, caller_->output())
                : !platform::shows_on_terminal(2, terminal_ ? terminal_->fd() : -1);
    host::ProgramEnd ending({*screen_, flags_, open_files, end_terminal, keyboard_.get(), handover,
                             statement, errors_apart ? &error_lines : nullptr});
    host::ProcessExit exit = ending.run([&] { run_dialogue(statements, settings_); });
    // A signal or hang-up that came after the program's last wait still ends it that way.
    if (exit.signal_number == 0) exit.signal_number = loop_.ending_signal();
    return exit;
}

}  // namespace

int run_program(const CommandLine& command_line) {
    // Before anything is opened, so no file takes the number of a closed standard stream.
    platform::open_missing_standard_descriptors();
    Settings settings;
    try {
        settings = load_settings("aldoran.ini");
    } catch (const SettingsError& error) {
        std::fprintf(stderr, "aldoran: %s\n", error.what());
        return kBadSettingsStatus;
    }
    // The drop file too is read before anything reaches the caller.
    std::optional<DropFile> drop;
    if (command_line.door32_path) {
        try {
            drop = read_door32(*command_line.door32_path);
        } catch (const DropFileError& error) {
            std::fprintf(stderr, "aldoran: %s\n", error.what());
            return 78;
        }
    }

    platform::SignalEvents signals;
    platform::EventLoop loop(signals);
    platform::StandardOutput standard_output(loop);
    host::ProcessExit exit;
    try {
        std::unique_ptr<Runtime> runtime;
        try {
            runtime = std::make_unique<Runtime>(settings, drop, loop, standard_output);
        } catch (const std::bad_alloc&) {
            // No file is open yet and the screen was never used: the message is all there is.
            constexpr console::ErrorNumber kOutOfMemory = console::ErrorNumber::out_of_memory;
            standard_output.write(
                host::start_up_failure_report(console::error_message(kOutOfMemory)));
            return console::number_of(kOutOfMemory);
        }
        exit = runtime->run();
    } catch (...) {
        // The end sequence itself failed; the terminal's modes went back as the runtime went.
        exit = {host::ProgramEnd::failure_status, loop.ending_signal()};
    }
    standard_output.flush();
    if (exit.signal_number != 0) platform::SignalEvents::die_by(exit.signal_number);
    return exit.status;
}

}  // namespace questionnaire
