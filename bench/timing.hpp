#pragma once

// What the benchmarks that time the real program share: samples summed up as a median and a
// 99th percentile, pairs of samples against a floor, and the one way a key's echo is timed, on a
// pseudo-terminal or over a socket.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

inline void require(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(what);
}

inline double milliseconds_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Times in one unit, summed up once they are all in.
class Samples {
  public:
    void add(double value) { values_.push_back(value); }
    bool empty() const { return values_.empty(); }
    double min() const { return at(0.0); }
    double median() const { return at(0.5); }
    double p99() const { return at(0.99); }
    double max() const { return at(1.0); }

  private:
    double at(double fraction) const {
        if (values_.empty()) throw std::logic_error("no samples");
        std::vector<double> sorted = values_;
        std::sort(sorted.begin(), sorted.end());
        const auto index = static_cast<std::size_t>(fraction * static_cast<double>(sorted.size()));
        return sorted[std::min(index, sorted.size() - 1)];
    }

    std::vector<double> values_;
};

// The best, median, 99th percentile and worst of the samples as the benchmark's counters, named
// <prefix>median_<unit> and so on.
inline void report(benchmark::State& state, const Samples& samples, const std::string& prefix,
                   const std::string& unit) {
    state.counters[prefix + "min_" + unit] = samples.min();
    state.counters[prefix + "median_" + unit] = samples.median();
    state.counters[prefix + "p99_" + unit] = samples.p99();
    state.counters[prefix + "max_" + unit] = samples.max();
}

// Each floor's sample and the program's sample taken next to it: close in time, the two meet the
// same load, so the ratio of each pair is the figure that a busy machine disturbs least.
class AgainstFloor {
  public:
    void add(double floor, double program) {
        floor_.add(floor);
        program_.add(program);
        ratios_.add(program / floor);
    }

    void report(benchmark::State& state, const std::string& unit) const {
        bench::report(state, program_, "program_", unit);
        bench::report(state, floor_, "floor_", unit);
        state.counters["ratio_median"] = ratios_.median();
        state.counters["ratio_of_medians"] = program_.median() / floor_.median();
        // What the program itself costs, as far as a busy machine lets it show.
        state.counters["ratio_of_best"] = program_.min() / floor_.min();
    }

  private:
    Samples floor_, program_, ratios_;
};

// Where a key typed at the first question ("Handle: ") is echoed.
struct EchoCell {
    int row = 8;
    int col = 9;
};

// Types `keys` keys at the cell, a letter and then Backspace in turn, each once the screen shows
// the one before it, and gives the time from each key sent to its echo on the screen, in
// microseconds. `Session` is a terminal or a telnet session waiting at the cell with an empty
// reply. `first` counts the keys typed before, so that calls in turn go on with the letters.
template <class Session>
Samples time_key_echoes(Session& session, const std::function<void(std::string_view)>& send,
                        int keys, EchoCell at = {}, int first = 0) {
    Samples micros;
    for (int i = first; i < first + keys; ++i) {
        const bool letter = i % 2 == 0;
        const std::string glyph(1, static_cast<char>('a' + (i / 2) % 26));
        const std::string shown = letter ? glyph : " ";
        const int cursor_col = letter ? at.col + 1 : at.col;
        const auto start = Clock::now();
        send(letter ? std::string_view(glyph) : std::string_view("\x7f"));
        require(session.wait_until([&](const Session& s) {
            return s.row_text(at.row).substr(static_cast<std::size_t>(at.col - 1), 1) == shown &&
                   s.cursor_row() == at.row && s.cursor_col() == cursor_col;
        }),
                "no echo");
        micros.add(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    return micros;
}

}  // namespace bench
