// The time from a key's byte written into the terminal to its echo on the screen, through a
// pseudo-terminal and a terminal emulator, over 1,000 keys: a letter and then Backspace, in turn.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/terminal/program_fixture.hpp"
#include "tests/terminal/terminal_harness.hpp"

namespace {

using namespace terminal_test;
using Clock = std::chrono::steady_clock;

constexpr int kKeys = 1000;
constexpr int kRow = 8;  // the first question's row
constexpr int kCol = 9;  // the cell after "Handle: "

void require(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(what);
}

void BM_KeyToEcho(benchmark::State& state) {
    std::vector<double> micros;
    for (auto _ : state) {
        WorkFolder folder;
        folder.write("aldoran.add", "Join us!\r\n");
        TerminalSession session(program_in(folder));
        require(session.wait_until([](const TerminalSession& s) {
            return s.cursor_visible() && s.screen_text().find("Press Any Key") != std::string::npos;
        }),
                "no title prompt");
        session.type("\r");
        require(session.wait_until([](const TerminalSession& s) {
            return s.cursor_visible() && s.cursor_row() == kRow && s.cursor_col() == kCol;
        }),
                "no first question");
        micros.clear();
        for (int i = 0; i < kKeys; ++i) {
            const bool letter = i % 2 == 0;
            const std::string glyph(1, static_cast<char>('a' + (i / 2) % 26));
            const auto start = Clock::now();
            session.type(letter ? glyph : "\x7f");
            require(session.wait_until([&](const TerminalSession& s) {
                return s.cell(kRow, kCol).text == (letter ? glyph : " ") &&
                       s.cursor_col() == (letter ? kCol + 1 : kCol);
            }),
                    "no echo");
            micros.push_back(
                std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        }
    }
    std::sort(micros.begin(), micros.end());
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[micros.size() * 99 / 100];
    state.counters["max_us"] = micros.back();
}
BENCHMARK(BM_KeyToEcho)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
