// What the renderer writes to the terminal for a line end on the viewport's last row (goal:
// under 16 bytes, no repaint), reported as a counter. The echo of typed characters is measured
// through the line editor in echo_bytes_bench.

#include <benchmark/benchmark.h>

#include <string>

#include "console/screen_state.hpp"
#include "terminal/screen_renderer.hpp"
#include "terminal/terminal_profile.hpp"
#include "tests/support/byte_sinks.hpp"

namespace {

struct CountingSink final : platform::ByteSink {
    std::size_t bytes = 0;
    void write(std::string_view b) override { bytes += b.size(); }
};

using test_support::NullSink;

struct Rig {
    explicit Rig(std::string_view term)
        : renderer(options(term), {25, 80}, terminal),
          screen(console::ScreenSetup{}, &renderer, out) {}

    static terminal::RendererOptions options(std::string_view term) {
        terminal::RendererOptions o;
        o.profile = &terminal::profile_for_term(term);
        o.encoding = o.profile->raw_code_page ? terminal::GlyphEncoding::code_page
                                              : terminal::GlyphEncoding::utf8;
        return o;
    }

    CountingSink terminal;
    NullSink out;
    terminal::ScreenRenderer renderer;
    console::ScreenState screen;
};

void line_end_on_the_last_row(benchmark::State& state, const char* term) {
    Rig rig(term);
    rig.screen.clear_screen();
    for (int row = 1; row < 24; ++row)
        rig.screen.print_text_line("line " + std::to_string(row));
    rig.screen.present();
    std::size_t scrolls = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::size_t before = rig.terminal.bytes;
        rig.screen.new_line();
        rig.screen.present();
        bytes += rig.terminal.bytes - before;
        ++scrolls;
    }
    state.counters["bytes_per_scroll"] = static_cast<double>(bytes) / static_cast<double>(scrolls);
}
BENCHMARK_CAPTURE(line_end_on_the_last_row, xterm, "xterm-256color");
BENCHMARK_CAPTURE(line_end_on_the_last_row, linux, "linux");
BENCHMARK_CAPTURE(line_end_on_the_last_row, pc_ansi, "ansi-bbs");
// Without background-colour erase the new row's blanks are written: the price of correct colours.
BENCHMARK_CAPTURE(line_end_on_the_last_row, screen, "screen");

// The first scroll also sets the scroll region; this is its cost alone.
void first_line_end_on_the_last_row(benchmark::State& state) {
    std::size_t bytes = 0;
    std::size_t runs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Rig rig("xterm-256color");
        rig.screen.clear_screen();
        for (int row = 1; row < 24; ++row)
            rig.screen.print_text_line("x");
        rig.screen.present();
        const std::size_t before = rig.terminal.bytes;
        state.ResumeTiming();
        rig.screen.new_line();
        rig.screen.present();
        bytes += rig.terminal.bytes - before;
        ++runs;
    }
    state.counters["bytes_first_scroll"] = static_cast<double>(bytes) / static_cast<double>(runs);
}
BENCHMARK(first_line_end_on_the_last_row);

}  // namespace

BENCHMARK_MAIN();
