// The real program on a pseudo-terminal of 80x25: the bytes it writes for each full screen of
// the dialogue against the non-blank cells that screen shows (goal: under 1.3 times), the time
// from start to the first prompt waiting for a key, and the peak resident memory (goal: under
// 4 MB), read from /proc while the program waits at its last prompt. Beside the ratio to the
// non-blank cells, each screen's bytes are also given against the text it shows with its inner
// blanks and a two-byte line end per row: what even a teletype would have to send.

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "tests/terminal/program_fixture.hpp"
#include "tests/terminal/terminal_harness.hpp"

namespace {

using terminal_test::TerminalSession;

int non_blank_cells(const TerminalSession& s) {
    int count = 0;
    for (int row = 1; row <= s.rows(); ++row) {
        for (int col = 1; col <= s.cols(); ++col)
            count += s.cell(row, col).text != " ";
    }
    return count;
}

bool waiting_at(TerminalSession& s, const std::string& prompt) {
    return s.wait_until([&](const TerminalSession& t) {
        return t.cursor_visible() && t.row_text(t.cursor_row()).find(prompt) != std::string::npos;
    });
}

long peak_resident_kib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    }
    return -1;
}

// Each row's text up to its last non-blank cell, plus a line end.
int text_bytes(const TerminalSession& s) {
    int count = 0;
    for (int row = 1; row <= s.rows(); ++row) {
        const std::string text = s.row_text(row);
        const auto last = text.find_last_not_of(' ');
        if (last != std::string::npos) count += static_cast<int>(last) + 1 + 2;
    }
    return count;
}

struct Screen {
    std::size_t bytes = 0;
    int cells = 0;
    int text = 0;

    void add(const TerminalSession& s) {
        bytes += s.output_bytes().size();
        cells += non_blank_cells(s);
        text += text_bytes(s);
    }
};

void dialogue_screens(benchmark::State& state) {
    terminal_test::WorkFolder folder;
    // Plain text: the advert's own escape sequences are not the renderer's cost.
    folder.write("aldoran.add",
                 "     Fill in this application, then send ALD.APP to a member or upload\r\n"
                 "     it to one of our boards.\r\n\r\n");
    Screen title, general, closing;
    double start_ms = 0;
    long peak_kib = 0;
    int runs = 0;
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        TerminalSession s(terminal_test::program_in(folder));
        if (!waiting_at(s, "Press Any Key to Begin...")) state.SkipWithError("no title");
        start_ms +=
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
                .count();
        title.add(s);

        s.clear_output_bytes();
        s.type("\r");
        for (const char* reply : {"Glimmer", "GF", "Ann Smith", "19", "1 Elm Street", "Irvine",
                                  "CA", "555-0100", "a board"}) {
            waiting_at(s, ": ");
            s.type(std::string(reply) + "\r");
        }
        if (!waiting_at(s, "You want to be a: ")) state.SkipWithError("no menu");
        general.add(s);

        s.type("2\r");
        for (const char* prompt :
             {"1) ", "2) ", "3) ", "aNSiS? ", "Art? ", "Month? ", "ACiD: ", "iCE: ", "TaG: "}) {
            waiting_at(s, prompt);
            s.type("\r");
        }
        waiting_at(s, "RiOT: ");
        s.clear_output_bytes();
        s.type("\r");
        if (!waiting_at(s, "press ENTER when done reading")) state.SkipWithError("no closing");
        closing.add(s);
        peak_kib = std::max(peak_kib, peak_resident_kib(s.pid()));
        s.type("\r");
        s.wait_exit();
        ++runs;
    }
    auto report = [&](const char* name, const Screen& screen) {
        const auto bytes = static_cast<double>(screen.bytes);
        state.counters[std::string(name) + "_bytes_per_cell"] = bytes / screen.cells;
        state.counters[std::string(name) + "_bytes_per_text_byte"] = bytes / screen.text;
    };
    report("title", title);
    report("general_and_menu", general);
    report("closing", closing);
    state.counters["ms_to_first_prompt"] = start_ms / runs;
    state.counters["peak_rss_kib"] = static_cast<double>(peak_kib);
}
BENCHMARK(dialogue_screens)->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
