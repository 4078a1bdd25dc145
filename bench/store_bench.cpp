// The application store:
// - the cost of filing one application as a door run does it: the store opened and checked,
//   the file made in tmp/, a courier's 26 lines written through the text file channel, the
//   close (with its fdatasync), the fdatasync, rename into new/ and fsync of new/. The store
//   is made in the current directory, so run this from a folder on the disk that matters;
// - 200 callers at once through systemd-socket-activate, each in the dialogue with its file in
//   tmp/ before any goes on: the wall time from the first connection to the last close, the
//   peak of the memory all the doors' processes hold together (proportional set sizes, so
//   shared pages count once), and the largest peak resident size of one process.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "host/file_channel.hpp"
#include "platform/posix_file_system.hpp"
#include "store/application_store.hpp"
#include "tests/terminal/door_callers.hpp"
#include "tests/terminal/program_fixture.hpp"
#include "tests/terminal/socket_launcher.hpp"
#include "tests/terminal/terminal_harness.hpp"

namespace {

using namespace std::chrono_literals;
using terminal_test::read_file;
using Clock = std::chrono::steady_clock;

void require(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(what);
}

struct NoScreen final : host::ScreenLines {
    void print_text_line(std::string_view) override {}
};

// The store's lines for the operator: any is a filing that failed.
struct ToldLines final : host::OperatorLines {
    void tell(std::string_view line) override { lines.emplace_back(line); }
    std::vector<std::string> lines;
};

void BM_FileOneApplication(benchmark::State& state) {
    std::string folder = (std::filesystem::current_path() / "store-bench-XXXXXX").string();
    require(::mkdtemp(folder.data()) != nullptr, "no folder for the store");
    const std::string store_path = folder + "/applications";
    std::vector<std::string> lines = {
        "Luke Sky", "short", "Luke Skywalker", "19", "street", "city", "where", "CA", "555"};
    for (int i = 1; i <= 16; ++i)
        lines.push_back("courier answer " + std::to_string(i));
    std::int64_t run = 0;
    ToldLines told;
    for (auto _ : state) {
        store::ApplicationStore store(store_path, {1798232743, 1, ++run}, std::nullopt, told);
        platform::PosixFileSystem files;
        NoScreen screen;
        host::ChannelTable channels(files, screen);
        const store::ApplicationStore::Created created = store.create(lines.front());
        channels.open_created_file(created.opened, created.path, 1);
        for (const std::string& line : lines) {
            channels.select_output_channel(1);
            channels.print_text_line(line);
        }
        channels.select_output_channel(1);
        channels.print_integer_line(1);
        channels.close_all_files();
        store.file({store::RunEnding::complete});
        require(told.lines.empty(), "not filed");
    }
    std::filesystem::remove_all(folder);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FileOneApplication)->Unit(benchmark::kMicrosecond);

// What the processes hold now: the sum of their proportional set sizes, and the largest peak
// resident size of one of them, in KiB.
struct Memory {
    double total_pss_kib = 0;
    double largest_peak_rss_kib = 0;
};

double field_kib(const std::string& text, const std::string& name) {
    const auto at = text.find(name);
    return at == std::string::npos ? 0 : std::stod(text.substr(at + name.size()));
}

Memory memory_of(const std::vector<pid_t>& processes) {
    Memory memory;
    for (const pid_t pid : processes) {
        const std::string proc = "/proc/" + std::to_string(pid);
        memory.total_pss_kib += field_kib(read_file(proc + "/smaps_rollup"), "\nPss:");
        memory.largest_peak_rss_kib =
            std::max(memory.largest_peak_rss_kib, field_kib(read_file(proc + "/status"), "VmHWM:"));
    }
    return memory;
}

std::vector<terminal_test::CallerKeys> two_hundred_callers() {
    std::vector<terminal_test::CallerKeys> keys;
    for (int n = 0; n < 200; ++n) {
        std::string courier = "1\r";
        for (int i = 1; i <= 15; ++i)
            courier += "c" + std::to_string(i) + "\r";
        keys.push_back(
            {"\rAnn " + std::to_string(n) + "\rann\rName\r19\rstreet\rcity\rCA\r555\rwhere\r",
             courier + "y\r\r"});
    }
    return keys;
}

void BM_TwoHundredCallersAtOnce(benchmark::State& state) {
    Memory peak;
    double wall_ms = 0;
    for (auto _ : state) {
        terminal_test::WorkFolder folder;
        folder.write("aldoran.add",
                     read_file(terminal_test::fixtures_dir() + "/../../docs/sample/aldoran.add"));
        terminal_test::SocketLauncher launcher(folder);
        require(launcher.listening(), "systemd-socket-activate did not start");
        std::atomic<bool> calling{true};
        std::thread sampler([&] {
            while (calling) {
                const Memory now = memory_of(launcher.doors_running());
                peak.total_pss_kib = std::max(peak.total_pss_kib, now.total_pss_kib);
                peak.largest_peak_rss_kib =
                    std::max(peak.largest_peak_rss_kib, now.largest_peak_rss_kib);
                std::this_thread::sleep_for(20ms);
            }
        });
        const auto start = Clock::now();
        const auto outcomes =
            terminal_test::call_door(launcher.port(), two_hundred_callers(), 200, 10min);
        wall_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        calling = false;
        sampler.join();
        for (const auto& outcome : outcomes)
            require(outcome.closed && outcome.at_menu, "a caller was not served");
        require(terminal_test::store_files(folder, "new").size() == 200, "not 200 filed");
    }
    state.counters["wall_ms"] = wall_ms;
    state.counters["peak_total_pss_MiB"] = peak.total_pss_kib / 1024;
    state.counters["largest_process_peak_rss_MiB"] = peak.largest_peak_rss_kib / 1024;
}
BENCHMARK(BM_TwoHundredCallersAtOnce)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
