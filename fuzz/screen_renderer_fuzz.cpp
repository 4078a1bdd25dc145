// The screen model drawn by the renderer, with resizes of the terminal: after every present, a
// terminal fed the renderer's bytes shows the model, for each profile, PC-ANSI included.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console/screen_state.hpp"
#include "fuzz/shown_terminal.hpp"
#include "terminal/code_page_437.hpp"
#include "terminal/screen_renderer.hpp"
#include "terminal/terminal_profile.hpp"

namespace {

using namespace fuzz;
using terminal::CursorShape;

// The array's size bounds the first draw from the input, so adding, removing or reordering names
// changes which terminal a stored seed runs on.
constexpr std::array<std::string_view, 6> kTerms{"xterm-256color", "screen",        "linux",
                                                 "ansi",           "tmux-256color", "syncterm"};

}  // namespace

// The input is read as a choice of terminal and then as steps until it is empty. The emulator
// lives through the whole run and receives only what the renderer sends, so a wrong cell left by
// one present can still show up at a later one.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    const std::string_view term = kTerms[input.below(kTerms.size())];
    const terminal::TerminalProfile& profile = terminal::profile_for_term(term);
    // This flag picks the emulator while raw_code_page picks the encoding. PcAnsi takes one byte
    // for one cell and Vterm is set to UTF-8, so a profile must set both flags or neither.
    const bool pc_ansi = profile.wraps_at_last_column;
    platform::TerminalSize terminal_size{25, 80};
    terminal::RendererOptions options;
    options.profile = &profile;
    options.encoding =
        profile.raw_code_page ? terminal::GlyphEncoding::code_page : terminal::GlyphEncoding::utf8;
    // Declared before the renderer, and the renderer before the screen, so that each is destroyed
    // after the object that was given it.
    Captured bytes;
    NullSink standard_output;
    terminal::ScreenRenderer renderer(options, terminal_size, bytes);
    console::ScreenState screen(console::ScreenSetup{}, &renderer, standard_output);
    std::unique_ptr<Terminal> shown;
    PcAnsi* pc = nullptr;
    if (pc_ansi) {
        auto p = std::make_unique<PcAnsi>(terminal_size.rows, terminal_size.cols);
        pc = p.get();
        shown = std::move(p);
    } else {
        shown = std::make_unique<Vterm>(terminal_size.rows, terminal_size.cols);
    }
    // PcAnsi keeps the address of this string, not a copy: appending each step to the same object
    // is what puts the steps so far into its failure messages.
    std::string context = std::string(term);
    if (pc != nullptr) pc->set_context(&context);

    screen.clear_screen();
    for (int step = 0; !input.empty(); ++step) {
        const std::uint8_t op = input.byte();
        context += " " + std::to_string(op);
        // Remainders 8 to 11 also reach the default, so text is written more often than any other
        // step is taken. A byte of 0x80 is 128, remainder 8: text, with no present after it.
        switch (op % 12) {
            case 0:
                screen.set_colour(static_cast<int>(input.below(32)));
                break;
            case 1:
                screen.new_line();
                break;
            case 2:
                screen.step_left();
                break;
            case 3:
                if (input.below(4) == 0) screen.clear_screen();
                break;
            case 4:
                screen.set_label_bar(input.below(2) == 0);
                break;
            case 5:
                screen.print_text_line(std::string(input.below(100), 'x'));
                break;
            case 6: {
                // Rows run from 2 to 41 and columns from 2 to 121, on both sides of the starting
                // 25 by 80.
                const int rows = 2 + static_cast<int>(input.below(40));
                const int cols = 2 + static_cast<int>(input.below(120));
                terminal_size = {rows, cols};
                // The renderer, the emulator and terminal_size change in the same step, before the
                // next feed. If one lagged, the comparison would use the wrong row length or the
                // wrong count of visible rows.
                renderer.resize(terminal_size);
                shown->resize(rows, cols);
                context += "(" + std::to_string(rows) + "x" + std::to_string(cols) + ")";
                break;
            }
            case 7:
                screen.set_cursor(static_cast<CursorShape>(input.below(3)));
                break;
            default: {
                const std::string_view text = input.take(input.below(16));
                context += "\"" + fuzz::printable(text) + "\"";
                screen.write_text(text);
            }
        }
        // Skipped presents let changes pile up, resizes included, so that a later one has to bring
        // the terminal up to date with several at once.
        if ((op & 0x80) != 0) continue;  // no present after this step
        screen.present();
        shown->feed(bytes.bytes);
        // Emptied after each feed, or the next one would replay old output over the current
        // screen.
        bytes.bytes.clear();
        check_shown(*shown, screen, terminal_size, pc_ansi, context);
        const terminal::Frame frame = screen.frame();
        if (frame.cursor != CursorShape::hidden) {
            const auto [row, col] = shown->cursor();
            // The model's cursor may lie outside a small terminal: if 9 rows are shown, a cursor
            // on row 20 is expected on row 9. The inner max keeps the upper bound of clamp from
            // falling below its lower bound, which would be undefined.
            FUZZ_CHECK(row == std::clamp(frame.cursor_row, 1,
                                         std::max(rows_shown(terminal_size, screen), 1)) &&
                           col == std::min(frame.cursor_col, terminal_size.cols),
                       context + " cursor at " + std::to_string(row) + "," + std::to_string(col));
        }
    }
    return 0;
}
