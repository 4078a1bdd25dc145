#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/screen_state.hpp"
#include "platform/process_runner.hpp"
#include "terminal/terminal_emulator.hpp"

// A command's output written into the screen model as a PC console shows it, from what the
// emulator for a command's output reports. Running the command is shell_runner's part.

namespace host {

// A command's output written into the screen as a PC console shows it: from the output
// position on, in the screen's current colours until the command sets its own, scrolling the
// whole screen. Colours follow the PC's ANSI driver, which keeps one attribute byte: a colour
// change keeps the bright bit, bold sets it, and a reset goes back to light grey on black.
class CommandScreen final : public platform::PseudoTerminalOutput,
                            private terminal::EmulatorEvents {
  public:
    explicit CommandScreen(console::ScreenState& screen);

    std::string output(std::string_view bytes) override;
    void pause() override;
    // The command has ended: what was held back goes in, and where it left the cursor comes out.
    console::Position finish();

  private:
    void put_glyph(int row, int col, std::uint8_t glyph) override;
    void move_cursor(int row, int col) override;
    void show_cursor(bool visible) override;
    void scroll_rows(const terminal::CellRect& rect, int count) override;
    void move_cells(const terminal::CellRect& to, const terminal::CellRect& from) override;
    void erase(const terminal::CellRect& rect) override;
    void set_pen(terminal::PenAttribute attribute, int value) override;
    void bell() override;

    std::uint8_t attribute() const;

    console::ScreenState& screen_;
    // The pen's parts, in PC colour numbers.
    int colour_;      // 0-7
    bool bold_;       // the bright bit, as SGR 1 sets it
    bool bright_;     // a bright colour chosen by number (SGR 90-97)
    int background_;  // 0-7
    bool blink_;
    bool reverse_ = false;
    terminal::TerminalEmulator emulator_;  // last: it reports to the members above
};

}  // namespace host
