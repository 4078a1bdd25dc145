// A command's output on its way into the screen: bytes, the terminal emulator, the screen model,
// and the renderer with resizes of the terminal. The screen comes out the same however the output
// is split into reads, its position stays on the screen, and at every pause a terminal fed the
// renderer's bytes shows the model.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "console/screen_state.hpp"
#include "fuzz/shown_terminal.hpp"
#include "host/command_screen.hpp"
#include "terminal/screen_renderer.hpp"
#include "terminal/terminal_profile.hpp"

namespace {

using namespace fuzz;

// A screen model together with the sink it writes to. The sink is declared first because the
// screen keeps a reference to it: members are built in this order and destroyed in reverse, so the
// sink outlives the screen. Without a display the model runs alone.
struct Run {
    explicit Run(console::ScreenSetup setup, terminal::Display* display = nullptr)
        : screen(setup, display, standard_output) {}
    NullSink standard_output;
    console::ScreenState screen;
};

// Both runs call this with the same arguments, so the command starts from the same text, colour
// and position in each. Row 3, column 5 prints two lines and then four '>'; column 1 writes an
// empty string.
void prepare(console::ScreenState& screen, int start_row, int start_col, int colour) {
    screen.clear_screen();
    screen.set_colour(colour);
    for (int row = 1; row < start_row; ++row)
        screen.print_text_line("line " + std::to_string(row));
    screen.write_text(std::string(static_cast<std::size_t>(start_col - 1), '>'));
}

// Column width + 1 is allowed: it is the pending wrap, so 81 is valid on an 80-column screen.
void check_position(const console::ScreenState& screen, const std::string& context) {
    const console::Position at = screen.position();
    FUZZ_CHECK(
        at.row >= 1 && at.row <= screen.height() && at.col >= 1 && at.col <= screen.width() + 1,
        context + " position " + std::to_string(at.row) + "," + std::to_string(at.col));
}

constexpr std::array<std::string_view, 3> kTerms{"xterm-256color", "linux", "ansi"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    // The first five bytes are settings, read in this order, and the rest is the command's output;
    // reordering these reads changes what stored inputs mean. A used-up input gives zeros, so an
    // empty one starts at 1,1. Rows stop at 24, which leaves out the bottom line of the 25-row
    // screen.
    const int start_row = 1 + static_cast<int>(input.below(24));
    const int start_col = 1 + static_cast<int>(input.below(80));
    const int colour = static_cast<int>(input.below(16));
    const unsigned cut_seed = input.byte();
    const std::string_view term = kTerms[input.below(kTerms.size())];
    const std::string_view bytes = input.rest();
    const std::string context = std::string(term) + " from " + std::to_string(start_row) + "," +
                                std::to_string(start_col) + " cuts " + std::to_string(cut_seed) +
                                " output \"" + printable(bytes) + "\"";

    // At once.
    Run whole{console::ScreenSetup{}};
    prepare(whole.screen, start_row, start_col, colour);
    std::string whole_replies;
    console::Position whole_end;
    {
        // The command screen lives only in this block, so it is gone before the model is
        // inspected.
        host::CommandScreen command(whole.screen);
        whole_replies = command.output(bytes);
        whole_end = command.finish();
    }
    check_position(whole.screen, context);

    // In pieces; each piece in a pause of the output, drawn on a terminal that now and then
    // changes size.
    const terminal::TerminalProfile& profile = terminal::profile_for_term(term);
    const bool pc_ansi = profile.wraps_at_last_column;
    terminal::RendererOptions options;
    options.profile = &profile;
    options.encoding =
        profile.raw_code_page ? terminal::GlyphEncoding::code_page : terminal::GlyphEncoding::utf8;
    Captured drawn;
    // The renderer and the terminal that receives its bytes must start at one size and change it
    // together.
    platform::TerminalSize terminal_size{25, 80};
    terminal::ScreenRenderer renderer(options, terminal_size, drawn);
    std::unique_ptr<Terminal> shown;
    if (pc_ansi) {
        shown = std::make_unique<PcAnsi>(terminal_size.rows, terminal_size.cols);
    } else {
        shown = std::make_unique<Vterm>(terminal_size.rows, terminal_size.cols);
    }
    Run split{console::ScreenSetup{}, &renderer};
    prepare(split.screen, start_row, start_col, colour);
    std::string split_replies;
    console::Position split_end;
    {
        host::CommandScreen command(split.screen);
        unsigned seed = cut_seed;
        for (std::size_t at = 0; at < bytes.size();) {
            // The cuts follow from the seed byte alone, so a failing input fails the same way
            // again; unsigned overflow just wraps. Seed 0 becomes 12345: the first piece is one
            // byte (12345 >> 16 is 0), it is drawn (48 % 4 is 0) and the size stays (3 % 4 is not
            // 0).
            seed = seed * 1103515245U + 12345U;
            // 1 to 24 bytes: never 0, so the loop ends, and substr clips the last piece.
            const std::size_t length = 1 + (seed >> 16) % 24;
            split_replies += command.output(bytes.substr(at, length));
            at += length;
            check_position(split.screen, context);
            // Pieces skipped here pile up in the model, so one present() may have to show the
            // changes of several.
            if ((seed >> 8) % 4 != 0) continue;
            if ((seed >> 12) % 4 == 0) {
                // 10 to 39 rows by 20 to 119 columns, so the terminal may be smaller or larger
                // than the model.
                terminal_size = {10 + static_cast<int>((seed >> 3) % 30),
                                 20 + static_cast<int>((seed >> 5) % 100)};
                renderer.resize(terminal_size);
                shown->resize(terminal_size.rows, terminal_size.cols);
            }
            split.screen.present();
            shown->feed(drawn.bytes);
            // Bytes already fed must not reach the terminal again at the next pause.
            drawn.bytes.clear();
            check_shown(*shown, split.screen, terminal_size, pc_ansi, context);
        }
        split_end = command.finish();
    }
    check_position(split.screen, context);

    FUZZ_CHECK(whole_end == split_end, context + " ends at " + std::to_string(whole_end.row) + "," +
                                           std::to_string(whole_end.col) + " and " +
                                           std::to_string(split_end.row) + "," +
                                           std::to_string(split_end.col));
    FUZZ_CHECK(whole_replies == split_replies, context + " answers \"" + printable(whole_replies) +
                                                   "\" and \"" + printable(split_replies) + "\"");
    // The bottom line is compared too, since a command can scroll the whole screen.
    for (int row = 1; row <= whole.screen.height(); ++row) {
        for (int col = 1; col <= whole.screen.width(); ++col) {
            FUZZ_CHECK(whole.screen.cell(row, col) == split.screen.cell(row, col),
                       context + " differs at " + std::to_string(row) + "," + std::to_string(col));
        }
    }
    return 0;
}
