// The door on a caller's socket against the same program on a pseudo-terminal:
// - the bytes the program sends for a whole courier run (the telnet run's figure includes its
//   negotiation; goal: at most 40 bytes more than on the pseudo-terminal), both as a PC-ANSI
//   caller;
// - the time from a key sent to its echo on the screen, over 1,000 keys (a letter, then
//   Backspace, in turn), through loopback TCP and through a pseudo-terminal.

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "bench/timing.hpp"
#include "tests/support/text.hpp"
#include "tests/terminal/door_fixture.hpp"
#include "tests/terminal/program_fixture.hpp"
#include "tests/terminal/telnet_session.hpp"
#include "tests/terminal/terminal_harness.hpp"

namespace {

using namespace terminal_test;
using namespace std::chrono_literals;
using bench::require;
using test_support::numbered;

constexpr int kKeys = 1000;
constexpr bench::EchoCell kAt;  // the first question's reply

// Up to the closing screen; one more Enter ends the run.
const std::string kCourierRun =
    "\rhandle\rshort\rreal name\r19\rstreet\rIrvine\rCA\r555\rwhere\r"
    "1\r" +
    numbered("c", 15) + "y\r";

std::string with_nul_after_cr(const std::string& keys) {
    std::string bytes;
    for (char c : keys) {
        bytes += c;
        if (c == '\r') bytes += '\0';
    }
    return bytes;
}

void BM_CourierRunBytes(benchmark::State& state) {
    std::size_t pty_bytes = 0, wire_bytes = 0, command_bytes = 0;
    for (auto _ : state) {
        {
            WorkFolder folder;
            folder.write("aldoran.add", "Join us!\r\n");
            SessionOptions options = program_in(folder);
            options.term = "ansi-bbs";  // the profile the telnet caller gets from "ANSI"
            TerminalSession session(options);
            require(session.wait_for_text("Press Any Key"), "no title on the pseudo-terminal");
            session.type(kCourierRun);
            require(session.wait_for_text("WHAT TO DO WITH ALD.APP", 20s), "no closing screen");
            session.type("\r");
            require(session.wait_exit(20s) == 0, "the pseudo-terminal run failed");
            pty_bytes = session.output_bytes().size();
        }
        {
            WorkFolder folder;
            folder.write("aldoran.add", "Join us!\r\n");
            TelnetSession session(door_in(folder));
            require(session.wait_for_text("Press Any Key"), "no title over telnet");
            session.send(with_nul_after_cr(kCourierRun));
            require(session.wait_for_text("WHAT TO DO WITH ALD.APP", 20s), "no closing screen");
            session.send(with_nul_after_cr("\r"));
            require(session.wait_exit(20s) == 0, "the telnet run failed");
            wire_bytes = session.wire_bytes();
            command_bytes = session.commands().size();
        }
    }
    state.counters["pty_bytes"] = static_cast<double>(pty_bytes);
    state.counters["telnet_bytes"] = static_cast<double>(wire_bytes);
    state.counters["telnet_negotiation_bytes"] = static_cast<double>(command_bytes);
    state.counters["telnet_extra_bytes"] =
        static_cast<double>(wire_bytes) - static_cast<double>(pty_bytes);
}
BENCHMARK(BM_CourierRunBytes)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_KeyToEchoOverTelnet(benchmark::State& state) {
    bench::Samples micros;
    for (auto _ : state) {
        WorkFolder folder;
        folder.write("aldoran.add", "Join us!\r\n");
        TelnetSession session(door_in(folder));
        require(session.wait_for_text("Press Any Key"), "no title prompt");
        session.send(with_nul_after_cr("\r"));
        require(session.wait_until([](const TelnetSession& s) {
            return s.cursor_row() == kAt.row && s.cursor_col() == kAt.col;
        }),
                "no first question");
        micros = bench::time_key_echoes(
            session, [&](std::string_view key) { session.send(key); }, kKeys);
    }
    bench::report(state, micros, "", "us");
}
BENCHMARK(BM_KeyToEchoOverTelnet)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_KeyToEchoOnAPseudoTerminal(benchmark::State& state) {
    bench::Samples micros;
    for (auto _ : state) {
        WorkFolder folder;
        folder.write("aldoran.add", "Join us!\r\n");
        SessionOptions options = program_in(folder);
        options.term = "ansi-bbs";
        TerminalSession session(options);
        require(session.wait_for_text("Press Any Key"), "no title prompt");
        session.type("\r");
        require(session.wait_until([](const TerminalSession& s) {
            return s.cursor_row() == kAt.row && s.cursor_col() == kAt.col;
        }),
                "no first question");
        micros = bench::time_key_echoes(
            session, [&](std::string_view key) { session.type(key); }, kKeys);
    }
    bench::report(state, micros, "", "us");
}
BENCHMARK(BM_KeyToEchoOnAPseudoTerminal)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
