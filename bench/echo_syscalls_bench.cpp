// The system calls the program makes per echoed key, read from strace: 21 keys typed at the first
// question (a letter, then Backspace, in turn), each once the one before it shows, and the calls
// from one key's read to the next key's read counted, over the 20 keys between. On an 80x25
// pseudo-terminal and as a door on a caller's loopback TCP connection. Goal: at most 3 a key (the
// wait, the read, the echo). The label is the calls of one key, in order.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "bench/timing.hpp"
#include "tests/terminal/door_fixture.hpp"
#include "tests/terminal/program_fixture.hpp"
#include "tests/terminal/telnet_session.hpp"
#include "tests/terminal/terminal_harness.hpp"

namespace {

using namespace terminal_test;
using namespace std::chrono_literals;
using bench::require;

constexpr int kKeys = 21;  // 20 gaps between their reads
constexpr bench::EchoCell kAt;

std::vector<std::string> traced(const std::string& binary, const std::string& trace) {
    return {"strace", "-o", trace, binary};
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // A call the tracer lists as cut by a signal is still one call.
        if (line.rfind("---", 0) == 0 || line.rfind("+++", 0) == 0) continue;
        lines.push_back(line);
    }
    return lines;
}

// A read of one key: read(fd, "k", n) = 1, or recvfrom(fd, "k", ...) = 1.
bool reads_key(const std::string& line, const std::string& key) {
    const bool a_read = line.rfind("read(", 0) == 0 || line.rfind("recvfrom(", 0) == 0;
    return a_read && line.find(", \"" + key + "\", ") != std::string::npos && line.ends_with("= 1");
}

std::string call_name(const std::string& line) {
    return line.substr(0, line.find('('));
}

// The keys time_key_echoes types, as strace spells them.
std::vector<std::string> typed_keys() {
    std::vector<std::string> keys;
    for (int i = 0; i < kKeys; ++i)
        keys.push_back(i % 2 == 0 ? std::string(1, static_cast<char>('a' + (i / 2) % 26))
                                  : std::string("\\177"));
    return keys;
}

void report_calls(benchmark::State& state, const std::string& trace_text) {
    const std::vector<std::string> lines = lines_of(trace_text);
    const std::vector<std::string> keys = typed_keys();
    // The keys are read in order; the Enter at the title and the Ctrl-C after are not among them.
    std::vector<std::size_t> reads;
    std::size_t next = 0;
    for (std::size_t i = 0; i < lines.size() && next < keys.size(); ++i) {
        if (reads_key(lines[i], keys[next])) {
            reads.push_back(i);
            ++next;
        }
    }
    require(reads.size() == keys.size(), "the trace does not show every key's read");
    bench::Samples calls;
    std::string one_key;
    for (std::size_t k = 0; k + 1 < reads.size(); ++k) {
        calls.add(static_cast<double>(reads[k + 1] - reads[k]));
        if (k == 0) {
            for (std::size_t i = reads[k] + 1; i <= reads[k + 1]; ++i)
                one_key += (one_key.empty() ? "" : " ") + call_name(lines[i]);
        }
    }
    state.counters["calls_per_key_median"] = calls.median();
    state.counters["calls_per_key_max"] = calls.max();
    state.counters["calls_for_20_keys"] = static_cast<double>(reads.back() - reads.front());
    state.SetLabel(one_key);
}

bool strace_runs() {
    return std::system("strace -o /dev/null true >/dev/null 2>&1") == 0;
}

// The program under strace on the link `Session` gives it, 21 keys typed at the first question:
// `press` sends keys as the link carries them, `enter` is the link's Enter.
template <typename Session, typename Options>
void count_calls_per_key(benchmark::State& state, Options options, WorkFolder& folder,
                         std::string_view enter) {
    if (!strace_runs()) {
        state.SkipWithError("strace cannot trace processes here");
        return;
    }
    const std::string trace = folder.path() + "/.trace";
    options.argv = traced(build_dir_binary(), trace);
    {
        Session session(options);
        const auto press = [&](std::string_view keys) {
            if constexpr (std::is_same_v<Session, TelnetSession>) {
                session.send(keys);
            } else {
                session.type(keys);
            }
        };
        require(session.wait_for_text("Press Any Key", 30s), "no title prompt");
        press(enter);
        require(session.wait_until([](const Session& s) {
            return s.cursor_row() == kAt.row && s.cursor_col() == kAt.col;
        }),
                "no first question");
        bench::time_key_echoes(session, press, kKeys);
        press("\x03");
        require(session.answer_closing_prompt("x").has_value(), "the run did not end");
    }
    report_calls(state, folder.read(".trace").value_or(""));
}

void BM_CallsPerKeyOnAPseudoTerminal(benchmark::State& state) {
    for (auto _ : state) {
        WorkFolder folder;
        folder.write("aldoran.add", "Join us!\r\n");
        count_calls_per_key<TerminalSession>(state, program_in(folder), folder, "\r");
    }
}
BENCHMARK(BM_CallsPerKeyOnAPseudoTerminal)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_CallsPerKeyOverTelnet(benchmark::State& state) {
    for (auto _ : state) {
        WorkFolder folder;
        folder.write("aldoran.add", "Join us!\r\n");
        count_calls_per_key<TelnetSession>(state, door_in(folder), folder,
                                           std::string_view("\r\0", 2));
    }
}
BENCHMARK(BM_CallsPerKeyOverTelnet)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
