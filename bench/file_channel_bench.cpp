// Printing to the application file: time per run of 1000 lines, and heap allocations per line
// (expected 0). Run `strace -e trace=write ./file_channel_bench --benchmark_filter=OneRun` to
// see the write calls of one run: one per 512 bytes and one at the close.

#include "host/file_channel.hpp"
#include "platform/posix_file_system.hpp"

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>

// Replacing operator new needs a counter outside any object.
static std::atomic<long> allocations{0};

// Out of line, so that the compiler does not pair an inlined malloc or free with the other.
[[gnu::noinline]] void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc{};
}
[[gnu::noinline]] void operator delete(void* p) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

struct NoScreen final : host::ScreenLines {
    void print_text_line(std::string_view) override {}
};

constexpr int kLines = 1000;
// 72 bytes a line with its end: 140 full buffers and 320 bytes left for the close.
const std::string kAnswer(70, 'a');

class TemporaryDirectory {
  public:
    TemporaryDirectory() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "aldoran-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        path_ = pattern;
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(path_);
    }
    ~TemporaryDirectory() {
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(path_);
    }

  private:
    std::filesystem::path path_;
    std::filesystem::path previous_;
};

void print_one_run(benchmark::State& state) {
    TemporaryDirectory directory;
    platform::PosixFileSystem files;
    NoScreen screen;
    long allocations_while_opening = 0;
    long allocations_while_printing = 0;
    for (auto _ : state) {
        host::ChannelTable table{files, screen};
        const long before_open = allocations.load(std::memory_order_relaxed);
        table.open_for_output("ALD.APP", 1);
        const long before = allocations.load(std::memory_order_relaxed);
        allocations_while_opening += before - before_open;
        for (int line = 0; line < kLines; ++line) {
            table.select_output_channel(1);
            table.print_text_line(kAnswer);
        }
        allocations_while_printing += allocations.load(std::memory_order_relaxed) - before;
        table.close_all_files();
    }
    state.SetBytesProcessed(state.iterations() * kLines * (kAnswer.size() + 2));
    // The open allocates its channel record and names, which shows the count is live.
    state.counters["allocations_per_open"] =
        benchmark::Counter(static_cast<double>(allocations_while_opening) / state.iterations());
    state.counters["allocations_per_line"] = benchmark::Counter(
        static_cast<double>(allocations_while_printing) / (state.iterations() * kLines));
}

void BM_PrintLines(benchmark::State& state) {
    print_one_run(state);
}
BENCHMARK(BM_PrintLines);

void BM_OneRun(benchmark::State& state) {
    print_one_run(state);
}
BENCHMARK(BM_OneRun)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
