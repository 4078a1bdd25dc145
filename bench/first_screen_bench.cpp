// How soon the first screen is there: the time from starting the program to its title waiting
// for a key, with the sample advert, against the start floor (bench/start_floor.cpp) that shows
// the same advert through the shell with the least work a program can do.
// - On an 80x25 pseudo-terminal, from the start. Goal: the program at most 1.15 times the floor.
// - On a caller's loopback TCP connection, from the connect, the client answering the telnet
//   greeting at once as a PC-ANSI caller; the floor sends the program's own greeting. Goal: the
//   program at most 1.5 times the floor.
// The program and the floor take turns within one run; ratio_median is the median of the ratios
// of each floor's run and the program's run after it.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "bench/timing.hpp"
#include "terminal/telnet_codec.hpp"
#include "tests/terminal/program_fixture.hpp"
#include "tests/terminal/telnet_session.hpp"
#include "tests/terminal/terminal_harness.hpp"

namespace {

using namespace terminal_test;
using bench::require;

constexpr int kRuns = 150;  // of each, in turn
constexpr const char* kPrompt = "Press Any Key to Begin...";

std::string sample_advert() {
    std::ifstream in(ALDORAN_SAMPLE_ADVERT, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    require(in.good() && !bytes.str().empty(), "no sample advert");
    return bytes.str();
}

std::string hex(const std::string& bytes) {
    std::string text;
    for (unsigned char c : bytes) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02x", c);
        text += digits;
    }
    return text;
}

double time_to_prompt(const SessionOptions& options) {
    const auto start = bench::Clock::now();
    TerminalSession session(options);
    require(session.wait_until([](const TerminalSession& s) {
        return s.cursor_visible() && s.row_text(s.cursor_row()).find(kPrompt) != std::string::npos;
    }),
            "no title prompt on the pseudo-terminal");
    return bench::milliseconds_since(start);
}

void BM_StartUpOnAPseudoTerminal(benchmark::State& state) {
    WorkFolder folder;
    folder.write("aldoran.add", sample_advert());
    SessionOptions floor_options = program_in(folder);
    floor_options.argv = {ALDORAN_START_FLOOR_PATH};
    bench::AgainstFloor times;
    for (auto _ : state) {
        for (int i = 0; i < kRuns; ++i) {
            const double floor = time_to_prompt(floor_options);
            times.add(floor, time_to_prompt(program_in(folder)));
        }
    }
    times.report(state, "ms");
}
BENCHMARK(BM_StartUpOnAPseudoTerminal)->Iterations(1)->Unit(benchmark::kMillisecond);

double time_to_title(const TelnetOptions& options) {
    const auto start = bench::Clock::now();
    TelnetSession session(options);
    require(session.wait_for_text(kPrompt), "no title prompt over telnet");
    return bench::milliseconds_since(start);
}

void BM_ConnectToTitle(benchmark::State& state) {
    WorkFolder folder;
    folder.write("aldoran.add", sample_advert());
    TelnetOptions door;
    door.argv = {build_dir_binary()};
    door.cwd = folder.path();
    door.terminal_type = "ANSI";
    TelnetOptions floor_options = door;
    floor_options.argv = {
        ALDORAN_START_FLOOR_PATH,
        hex(terminal::TelnetCodec(terminal::TelnetCodec::Start::negotiate).greeting())};
    bench::AgainstFloor times;
    for (auto _ : state) {
        for (int i = 0; i < kRuns; ++i) {
            const double floor = time_to_title(floor_options);
            times.add(floor, time_to_title(door));
        }
    }
    times.report(state, "ms");
}
BENCHMARK(BM_ConnectToTitle)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
