// The time from a key's byte written into the terminal to its echo on the screen, through a
// pseudo-terminal and a terminal emulator, over 1,000 keys: a letter and then Backspace, in turn.

#include <benchmark/benchmark.h>

#include <string>

#include "bench/timing.hpp"
#include "tests/terminal/program_fixture.hpp"
#include "tests/terminal/terminal_harness.hpp"

namespace {

using namespace terminal_test;
using bench::require;

constexpr int kKeys = 1000;

void BM_KeyToEcho(benchmark::State& state) {
    bench::Samples micros;
    for (auto _ : state) {
        WorkFolder folder;
        folder.write("aldoran.add", "Join us!\r\n");
        TerminalSession session(program_in(folder));
        require(session.wait_until([](const TerminalSession& s) {
            return s.cursor_visible() && s.screen_text().find("Press Any Key") != std::string::npos;
        }),
                "no title prompt");
        session.type("\r");
        const bench::EchoCell at;
        require(session.wait_until([&](const TerminalSession& s) {
            return s.cursor_visible() && s.cursor_row() == at.row && s.cursor_col() == at.col;
        }),
                "no first question");
        micros = bench::time_key_echoes(
            session, [&](std::string_view key) { session.type(key); }, kKeys, at);
    }
    bench::report(state, micros, "", "us");
}
BENCHMARK(BM_KeyToEcho)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
