// The time from a key's byte written into the terminal to its echo on the screen, through a
// pseudo-terminal and a terminal emulator, over 1,000 keys (a letter and then Backspace, in
// turn), against the echo floor (bench/echo_floor.cpp): one read and one write a key. Goal: the
// program at most 1.1 times the floor. The two wait at their first reply side by side and take
// turns key by key, so each pair meets the same load; ratio_median is the median of the ratios
// of each pair. The benchmark, the floor and the program share one CPU: on a shared machine the
// time an idle CPU takes to wake varies by more than the program's own work, and across CPUs the
// ratios would measure that.

#include <benchmark/benchmark.h>
#include <sched.h>

#include <string>

#include "bench/timing.hpp"
#include "tests/terminal/program_fixture.hpp"
#include "tests/terminal/terminal_harness.hpp"

namespace {

using namespace terminal_test;
using bench::require;

constexpr int kKeys = 1000;
constexpr bench::EchoCell kAt;

bool waits_at_first_reply(const TerminalSession& s) {
    return s.cursor_visible() && s.cursor_row() == kAt.row && s.cursor_col() == kAt.col;
}

// This thread, and the processes it starts from here, on the CPU it runs on now.
class OnOneCpu {
  public:
    OnOneCpu() {
        ::sched_getaffinity(0, sizeof saved_, &saved_);
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(::sched_getcpu(), &one);
        require(::sched_setaffinity(0, sizeof one, &one) == 0, "cannot keep to one CPU");
    }
    ~OnOneCpu() { ::sched_setaffinity(0, sizeof saved_, &saved_); }
    OnOneCpu(const OnOneCpu&) = delete;
    OnOneCpu& operator=(const OnOneCpu&) = delete;

  private:
    cpu_set_t saved_{};
};

void BM_KeyToEcho(benchmark::State& state) {
    bench::AgainstFloor micros;
    const OnOneCpu pinned;
    for (auto _ : state) {
        WorkFolder folder;
        folder.write("aldoran.add", "Join us!\r\n");
        TerminalSession program(program_in(folder));
        require(program.wait_until([](const TerminalSession& s) {
            return s.cursor_visible() && s.screen_text().find("Press Any Key") != std::string::npos;
        }),
                "no title prompt");
        program.type("\r");
        require(program.wait_until(waits_at_first_reply), "no first question");

        SessionOptions floor_options = program_in(folder);
        floor_options.argv = {ALDORAN_ECHO_FLOOR_PATH};
        TerminalSession floor(floor_options);
        require(floor.wait_until(waits_at_first_reply), "the floor did not start");

        for (int i = 0; i < kKeys; ++i) {
            const auto floor_micros = bench::time_key_echoes(
                floor, [&](std::string_view key) { floor.type(key); }, 1, kAt, i);
            const auto program_micros = bench::time_key_echoes(
                program, [&](std::string_view key) { program.type(key); }, 1, kAt, i);
            micros.add(floor_micros.median(), program_micros.median());
        }
    }
    micros.report(state, "us");
}
BENCHMARK(BM_KeyToEcho)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
