#pragma once

#include <optional>
#include <string_view>

#include "console/screen_state.hpp"
#include "host/file_channel.hpp"
#include "host/program_end.hpp"
#include "host/shell_runner.hpp"
#include "platform/byte_stream.hpp"
#include "platform/event_loop.hpp"
#include "platform/terminal_device.hpp"
#include "terminal/terminal_view.hpp"

// What host/ asks of the console, the screen and the files, made of the parts a run holds.

namespace program {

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

    bool command_inside_screen() const override;
    void give_back() override;
    // Where the command left the cursor is not asked: the screen is never the command's here.
    std::optional<console::Position> take_back() override;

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

    void write_past_screen(std::string_view text) override;
    void pause() override;

  private:
    console::ScreenState& screen_;
    terminal::TerminalView* view_;
    platform::ByteSink& standard_output_;
    bool output_is_console_;
    platform::EventLoop& loop_;
};

}  // namespace program
