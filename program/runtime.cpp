#include "program/runtime.hpp"

#include <chrono>
#include <cstdint>
#include <string_view>

#include "console/line_editor.hpp"
#include "console/prompted_input.hpp"
#include "host/error_report.hpp"
#include "host/file_channel.hpp"
#include "host/file_refusal.hpp"
#include "host/shell_runner.hpp"
#include "platform/locale.hpp"
#include "platform/log_file.hpp"
#include "platform/posix_file_system.hpp"
#include "platform/process_runner.hpp"
#include "platform/standard_error.hpp"
#include "program/host_adapters.hpp"
#include "program/view_choice.hpp"
#include "questionnaire/application_file.hpp"
#include "questionnaire/dialogue.hpp"
#include "questionnaire/statements.hpp"
#include "store/run_ending.hpp"
#include "terminal/ansi_probe.hpp"
#include "terminal/telnet_codec.hpp"

namespace program {

namespace {

// What a caller's client sends for Backspace, DEL or Ctrl-H; both are taken.
constexpr std::uint8_t kCallersErase = 0x7f;
// A client answers the greeting at once, in one or two round trips; one that says nothing is
// drawn for as a bulletin-board caller soon enough that the wait goes unnoticed.
constexpr auto kAnswersWait = std::chrono::milliseconds(300);
// The answer to a caller's "are you there".
constexpr std::string_view kHere = "[Yes]";

// How long a caller's client is given to read the door's last lines and close.
constexpr std::chrono::seconds kCallerClosingTime{1};

// The terminal log, when one is named and may be written; otherwise the operator is told why and
// the run goes on without it.
platform::Descriptor open_terminal_log(const std::string& path,
                                       host::OperatorLines& operator_lines) {
    if (path.empty()) return {};
    platform::LogFile log = platform::open_log_file(path);
    std::optional<std::string> why = host::refusal_of(log.facts);
    if (log.system_error != 0) why = platform::system_error_text(log.system_error);
    if (!why) return std::move(log.fd);
    operator_lines.tell("ALDORAN_TERMINAL_LOG=" + path + ": " + *why + "; nothing is logged");
    return {};
}

}  // namespace

Runtime::Runtime(const questionnaire::Settings& settings, const std::optional<door::DropFile>& drop,
                 const RunEnvironment& environment, platform::EventLoop& loop,
                 platform::StandardOutput& standard_output, host::OperatorLines& operator_lines,
                 store::ApplicationStore* store)
    : settings_(settings),
      environment_(environment),
      loop_(loop),
      standard_output_(standard_output),
      operator_lines_(operator_lines),
      flags_{platform::is_console(0), platform::is_console(1)},
      standard_input_(loop),
      caller_(door::find_caller_socket(drop)),
      board_keeps_the_socket_(drop.has_value()),
      store_(store) {
    loop_.signals().set_crash_reports(host::crash_reports());
    // An ASCII caller of the board gets the dialogue as lines.
    plain_ascii_ = drop && !drop->ansi;
    if (caller_) {
        open_caller_link(plain_ascii_);
    } else {
        open_terminal(plain_ascii_);
    }
    if (flags_.input_is_console && link_) make_keyboard(drop);
    make_screen();
}

void Runtime::open_caller_link(bool ascii_caller) {
    flags_ = {true, true};
    // Nobody at the far end of a link can continue a stopped door.
    loop_.ignore_stops();
    if (settings_.telnet) {
        codec_ = std::make_unique<terminal::TelnetCodec>(
            caller_->negotiated() ? terminal::TelnetCodec::Start::inherited
                                  : terminal::TelnetCodec::Start::negotiate);
    } else {
        codec_ = std::make_unique<platform::PassThroughCodec>();
    }
    // A caller the door greets itself is asked whether its terminal has ANSI, for the terminal
    // types the door does not know; the board has said so of a caller it hands over.
    if (settings_.telnet && !caller_->negotiated() && !ascii_caller) {
        probe_ = std::make_unique<terminal::AnsiProbe>(*codec_);
    }
    platform::LinkCodec& codec = probe_ ? *probe_ : *codec_;
    // Until the caller names its terminal, a bulletin-board caller's.
    profile_ = &terminal::profile_for_term(ascii_caller ? "dumb" : "");
    platform::ConsoleLink::Descriptors console;
    console.input = caller_->input();
    console.output = caller_->output();
    console.socket = true;
    link_ = std::make_unique<platform::ConsoleLink>(
        loop_, console, codec, open_terminal_log(environment_.terminal_log, operator_lines_));
    if (!link_->settled()) answers_due_ = platform::EventLoop::Clock::now() + kAnswersWait;
    // At 80x25 until the caller reports its size; a size it reports repaints.
    view_ = std::make_unique<door::ReplaceableView>(
        make_view(*profile_, encoding_for(*profile_), environment_.colour, console_size(), *link_));
    loop_.signals().set_crash_reset(caller_->output(), view_->reset_sequence(), nullptr);
    setup_.mode = console::OutputMode::screen;
}

void Runtime::open_terminal(bool ascii_caller) {
    codec_ = std::make_unique<platform::PassThroughCodec>();
    terminal_ =
        platform::TerminalDevice::open_console(flags_.input_is_console, flags_.output_is_console);
    profile_ = ascii_caller
                   ? &terminal::profile_for_term("dumb")
                   : &terminal::profile_for_term(environment_.term, environment_.inside_tmux);
    setup_.mode =
        flags_.output_is_console ? console::OutputMode::screen : console::OutputMode::stream;
    if (!terminal_) return;
    // No signal keys from here on: Ctrl-C is a key for the line editor.
    terminal_->take();
    platform::ConsoleLink::Descriptors console;
    console.input = flags_.input_is_console ? 0 : -1;
    console.output = terminal_->output_fd();
    console.output_may_block = terminal_->output_may_block();
    link_ = std::make_unique<platform::ConsoleLink>(
        loop_, console, *codec_, open_terminal_log(environment_.terminal_log, operator_lines_));
    const platform::TerminalSize size = terminal_->size();
    view_ = std::make_unique<door::ReplaceableView>(
        make_view(*profile_, encoding_for(*profile_), environment_.colour, size, *link_));
    loop_.signals().set_crash_reset(terminal_->output_fd(), view_->reset_sequence(),
                                    &terminal_->modes_found());
    setup_.geometry = console::geometry_for_console(size.cols, size.rows);
}

void Runtime::make_keyboard(const std::optional<door::DropFile>& drop) {
    const terminal::TerminalProfile& profile = *profile_;
    terminal::DecoderOptions decoding;
    decoding.erase = terminal_ ? terminal_->erase_character() : kCallersErase;
    decoding.utf8 = encoding_for(profile) == terminal::GlyphEncoding::utf8;
    keyboard_ = std::make_unique<terminal::Keyboard>(
        *link_, decoding, caller_ ? caller_escape_timeout(profile) : profile.escape_timeout);
    set_time_limits(drop);
}

void Runtime::make_screen() {
    screen_ = std::make_unique<console::ScreenState>(setup_, view_.get(), standard_output_);
    // Only now is there a screen to draw again; what came before waits in the loop.
    if (view_)
        loop_.set_listener([this](const platform::Event& event) { on_console_event(event); });
}

terminal::GlyphEncoding Runtime::encoding_for(const terminal::TerminalProfile& profile) const {
    if (plain_ascii_ || seven_bit_link_) return terminal::GlyphEncoding::plain_ascii;
    if (caller_) return caller_glyph_encoding(settings_.charset, profile);
    return glyph_encoding(settings_.charset, profile,
                          platform::user_locale_is_utf8(environment_.locale_name));
}

void Runtime::set_time_limits(const std::optional<door::DropFile>& drop) {
    platform::ConsoleLink::TimeLimits limits;
    const int idle_seconds = settings_.idle_seconds.value_or(caller_ ? 600 : 0);
    if (idle_seconds > 0) limits.idle = std::chrono::seconds(idle_seconds);
    if (drop)
        limits.end_of_call =
            platform::EventLoop::Clock::now() + std::chrono::minutes(drop->minutes_left);
    limits.on_time_up = [this](platform::ConsoleLink::TimeUp why) {
        time_up_ = why;
        if (!view_ || !screen_) return;
        view_->write_through(screen_->frame(), "\r\n" + door::time_up_notice(why) + "\r\n");
    };
    link_->set_time_limits(std::move(limits));
}

void Runtime::use_terminal_type(const std::string& name) {
    // An ASCII caller stays one; the board said so.
    if (!caller_ || plain_ascii_) return;
    terminal_type_ = name;
    // A name the door does not know is an ANSI terminal only once it has answered as one.
    const bool unproven = probe_ && probe_->unproven();
    show_as(unproven ? terminal::profile_for_term("dumb")
                     : terminal::profile_for_terminal_type(name));
}

void Runtime::show_as(const terminal::TerminalProfile& profile) {
    if (&profile == profile_) return;
    profile_ = &profile;
    redraw_for_caller();
}

void Runtime::redraw_for_caller() {
    const terminal::TerminalProfile& profile = *profile_;
    const terminal::GlyphEncoding encoding = encoding_for(profile);
    view_->replace(make_view(profile, encoding, environment_.colour, console_size(), *link_),
                   console_size());
    loop_.signals().set_crash_reset(caller_->output(), view_->reset_sequence(), nullptr);
    if (keyboard_) {
        terminal::DecoderOptions decoding;
        decoding.erase = kCallersErase;
        decoding.utf8 = encoding == terminal::GlyphEncoding::utf8;
        keyboard_->set_decoding(decoding, caller_escape_timeout(profile));
    }
    present_again();
}

void Runtime::await_caller_answers() {
    if (keyboard_ && answers_due_) keyboard_->await_settled(*answers_due_);
    dialogue_started_ = true;
}

void Runtime::present_again() {
    if (!handed_over_ && dialogue_started_) screen_->present();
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
            present_again();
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
            present_again();
            return;
        case Kind::terminal_type:
            use_terminal_type(event.text);
            return;
        case Kind::ansi_confirmed:
            // The answer came after the name it proves.
            if (terminal_type_) use_terminal_type(*terminal_type_);
            return;
        case Kind::binary_refused:
            // Bytes above 0x7F would reach it garbled: every glyph as ASCII from now on.
            if (!caller_ || seven_bit_link_) return;
            seven_bit_link_ = true;
            redraw_for_caller();
            return;
        case Kind::are_you_there:
            // Before the first frame, that frame is the answer.
            if (!handed_over_ && dialogue_started_) view_->show_aside(screen_->frame(), kHere);
            return;
        default:
            return;
    }
}

bool Runtime::operator_apart() const {
    // A caller's operator is never at the screen; under inetd the lines go to the system log.
    if (caller_) return true;
    return !platform::shows_on_terminal(2, terminal_ ? terminal_->fd() : -1);
}

host::ProcessExit Runtime::run() {
    console::LineEditor editor(*screen_, flags_, keyboard_.get(), &standard_input_);
    console::Questions questions(*screen_, editor, flags_);
    // A command inside the screen gets the keys as typed, on a terminal with the console's modes.
    platform::PseudoTerminalConsole command_console;
    if (keyboard_) command_console.keys = link_.get();
    if (terminal_) command_console.modes = terminal_->modes_found();
    // Once a run, however many commands find the system's pseudo-terminals all taken.
    command_console.on_pipes = [this, told = false](int error) mutable {
        if (told || !operator_apart()) return;
        told = true;
        operator_lines_.tell("no pseudo-terminal to be had (" + platform::system_error_text(error) +
                             "): the command runs on a pipe");
    };
    platform::PosixProcessRunner processes(loop_, command_console);
    TerminalHandover handover(terminal_.get(), view_.get(), flags_.output_is_console, handed_over_);
    host::ShellRunner shell(*screen_, handover, processes);
    platform::PosixFileSystem files;
    ScreenPrinter screen_printer(*screen_);
    host::ChannelTable channels(files, screen_printer);
    host::StatementAddress statement;
    questionnaire::Statements statements(*screen_, questions, channels, shell, statement);
    questionnaire::ApplicationFile file(statements, store_);

    ChannelFiles open_files(channels);
    EndTerminal end_terminal(*screen_, view_.get(), standard_output_, flags_.output_is_console,
                             loop_);
    host::ProgramEnd ending({*screen_, flags_, open_files, end_terminal, keyboard_.get(), handover,
                             statement, operator_apart() ? &operator_lines_ : nullptr});
    host::ProcessExit exit = ending.run([&] {
        await_caller_answers();
        run_dialogue(statements, settings_, file);
    });
    // A signal or hang-up that came after the program's last wait still ends it that way.
    if (exit.signal_number == 0) exit.signal_number = loop_.ending_signal();
    file_application(ending.cause(), file.complete());
    // A time limit ends the run as a hang-up, but the caller is still there to read why.
    if (caller_ && !link_->gone() && (exit.signal_number == 0 || time_up_)) let_the_caller_go();
    return exit;
}

void Runtime::let_the_caller_go() {
    // A socket closed with the caller's bytes unread is reset, and a reset can take the door's
    // last lines with it before the caller's client has shown them.
    loop_.set_listener(nullptr);
    if (board_keeps_the_socket_) {
        // The board goes on with the caller: read what has come, and leave the rest to it.
        link_->discard_input();
        return;
    }
    // The connection ends with the door: the caller's client closes once it has read it all.
    link_->finish(platform::EventLoop::Clock::now() + kCallerClosingTime);
}

void Runtime::file_application(const host::EndCause& cause, bool answers_complete) {
    if (store_ == nullptr) return;
    // The screen has been given back: a line for the operator may go wherever those go.
    store_->file(store::ending_of({cause, answers_complete, time_up_}));
}

}  // namespace program
