// What the renderer writes to the terminal for the commonest changes of the screen model:
// the echo of one character typed at the end of a reply (goal: exactly 1 byte) and a line end
// on the viewport's last row (goal: under 16 bytes, no repaint). Reported as counters.

#include <benchmark/benchmark.h>

#include <string>

#include "console/screen_state.hpp"
#include "platform/screen_renderer.hpp"
#include "platform/terminal_profile.hpp"

namespace {

struct CountingSink final : platform::ByteSink {
    std::size_t bytes = 0;
    void write(std::string_view b) override { bytes += b.size(); }
};

struct NullSink final : platform::ByteSink {
    void write(std::string_view) override {}
};

struct Rig {
    explicit Rig(std::string_view term)
        : renderer(options(term), {25, 80}, terminal),
          screen(console::ScreenSetup{}, &renderer, out) {}

    static platform::RendererOptions options(std::string_view term) {
        platform::RendererOptions o;
        o.profile = &platform::profile_for_term(term);
        o.encoding = o.profile->raw_code_page ? platform::GlyphEncoding::code_page
                                              : platform::GlyphEncoding::utf8;
        return o;
    }

    CountingSink terminal;
    NullSink out;
    platform::ScreenRenderer renderer;
    console::ScreenState screen;
};

void echo_of_a_typed_character(benchmark::State& state, const char* term) {
    Rig rig(term);
    rig.screen.clear_screen();
    rig.screen.set_colour(9);
    rig.screen.write_text("Handle: ");
    rig.screen.set_cursor(platform::CursorShape::underline);
    rig.screen.present();
    std::size_t characters = 0;
    const std::size_t before = rig.terminal.bytes;
    for (auto _ : state) {
        rig.screen.screen_write_char('a' + characters % 26);
        rig.screen.present();
        if (++characters % 60 == 0) {  // start the next reply line without counting it
            state.PauseTiming();
            const std::size_t counted = rig.terminal.bytes;
            rig.screen.new_line();
            rig.screen.write_text("Handle: ");
            rig.screen.present();
            rig.terminal.bytes = counted;
            state.ResumeTiming();
        }
    }
    state.counters["bytes_per_char"] =
        static_cast<double>(rig.terminal.bytes - before) / static_cast<double>(characters);
}
BENCHMARK_CAPTURE(echo_of_a_typed_character, xterm, "xterm-256color");
BENCHMARK_CAPTURE(echo_of_a_typed_character, linux, "linux");
BENCHMARK_CAPTURE(echo_of_a_typed_character, pc_ansi, "ansi-bbs");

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
