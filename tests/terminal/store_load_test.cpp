// A board's callers all in one folder, through a real socket launcher and real sockets: many at
// once, and many one after another. Each caller's application is kept, byte for byte, in a file
// of its own, and nothing is left running.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/text.hpp"
#include "tests/terminal/door_callers.hpp"
#include "tests/terminal/door_fixture.hpp"
#include "tests/terminal/program_fixture.hpp"
#include "tests/terminal/socket_launcher.hpp"
#include "tests/terminal/terminal_harness.hpp"

namespace terminal_test {
namespace {

using namespace std::chrono_literals;
using test_support::numbered;

// Caller n's keys from the title to the end: a handle and a name of its own, and each of the
// four roles in turn (couriers who call long distance, and who do not).
CallerKeys keys_of(int n) {
    CallerKeys keys;
    keys.to_menu = "\rAnn " + std::to_string(n) + "\rann\rName " + std::to_string(n) +
                   "\r19\rstreet\rcity\rCA\r555\rwhere\r";
    std::string& rest = keys.from_menu;
    switch (n % 4) {
        case 0:
            rest = "1\r" + numbered("c", 15) + (n % 8 == 0 ? "y\r" : "n\r714\r");
            break;
        case 1:
            rest = "2\r" + numbered("a", 10);
            break;
        case 2:
            rest = "3\r" + numbered("n", 11);
            break;
        default:
            rest = "4\r" + numbered("d", 12);
            break;
    }
    rest += "\r";
    return keys;
}

struct Caller {
    CallerKeys keys;
    std::string handle;       // as the file's name holds it
    std::string application;  // what a redirected run of the same keys leaves in ALD.APP
};

std::vector<Caller> callers(int count) {
    WorkFolder reference;
    std::vector<Caller> made;
    for (int n = 0; n < count; ++n) {
        Caller caller{keys_of(n), "ANN" + std::to_string(n), {}};
        const RedirectedRun run =
            run_redirected(reference, caller.keys.to_menu + caller.keys.from_menu);
        EXPECT_EQ(run.status, 0) << run.output;
        caller.application = reference.read("ALD.APP").value_or("(none)");
        made.push_back(std::move(caller));
    }
    return made;
}

std::string handle_in(const std::string& name) {
    const auto parts = parts_of(name);
    return parts ? parts->handle : std::string();
}

class StoreUnderLoad : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_.write("aldoran.add", read_file(fixtures_dir() + "/../../docs/sample/aldoran.add"));
    }

    // Every caller was served to the end, and the store holds each one's application.
    void expect_every_application_kept(const std::vector<Caller>& expected,
                                       const std::vector<CallerOutcome>& outcomes) {
        int refused = 0;
        for (std::size_t n = 0; n < outcomes.size(); ++n) {
            const CallerOutcome& outcome = outcomes[n];
            // Keys sent ahead are taken as they come: the closing screen is never waited at, so
            // it need not be drawn. The store shows what each caller achieved.
            const bool served = outcome.at_menu && outcome.closed &&
                                outcome.text.find("Permission denied") == std::string::npos;
            if (!served && ++refused <= 3) {
                ADD_FAILURE() << "caller " << n << (outcome.at_menu ? " at the menu" : "")
                              << (outcome.closed ? " closed" : "") << ": "
                              << ::testing::PrintToString(outcome.text.substr(
                                     outcome.text.size() -
                                     std::min<std::size_t>(outcome.text.size(), 300)));
            }
        }
        EXPECT_EQ(refused, 0);

        const auto filed = store_files(folder_, "new");
        EXPECT_EQ(filed.size(), expected.size());
        std::map<std::string, std::string> by_handle;
        for (const auto& [name, bytes] : filed) {
            EXPECT_TRUE(name.ends_with(".complete.APP")) << name;
            EXPECT_TRUE(by_handle.emplace(handle_in(name), bytes).second) << name;
        }
        int differing = 0;
        for (const Caller& caller : expected) {
            const auto found = by_handle.find(caller.handle);
            const bool same = found != by_handle.end() && found->second == caller.application;
            if (!same && ++differing <= 3) ADD_FAILURE() << caller.handle << " not kept as written";
        }
        EXPECT_EQ(differing, 0);
        EXPECT_TRUE(store_files(folder_, "tmp").empty());
    }

    // Nothing of any door is left, in the launcher's session or out of it: only the launcher.
    void expect_nothing_left_running(const SocketLauncher& launcher) {
        const auto left = [&] {
            std::vector<pid_t> running = launcher.doors_running();
            for (const pid_t pid : processes_in(folder_))
                if (pid != launcher.pid()) running.push_back(pid);
            return running;
        };
        const auto end = std::chrono::steady_clock::now() + 60s;
        while (!left().empty() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(50ms);
        EXPECT_EQ(left(), std::vector<pid_t>{});
    }

    WorkFolder folder_;
};

std::vector<CallerKeys> keys_of(const std::vector<Caller>& callers) {
    std::vector<CallerKeys> keys;
    for (const Caller& caller : callers)
        keys.push_back(caller.keys);
    return keys;
}

// All 200 are in the dialogue together, each with its file open in tmp/, before any goes on.
TEST_F(StoreUnderLoad, TwoHundredCallersAtOnceEachKeepTheirOwnApplication) {
    const std::vector<Caller> expected = callers(200);
    SocketLauncher launcher(folder_);
    ASSERT_TRUE(launcher.listening()) << "systemd-socket-activate did not start";
    std::size_t writing_together = 0;
    const std::vector<CallerOutcome> outcomes =
        call_door(launcher.port(), keys_of(expected), 200, 10min,
                  [&] { writing_together = store_files(folder_, "tmp").size(); });
    EXPECT_EQ(writing_together, 200u);
    expect_every_application_kept(expected, outcomes);
    expect_nothing_left_running(launcher);
}

TEST_F(StoreUnderLoad, FiveHundredCallersOneAfterAnotherGiveFiveHundredFiles) {
    const std::vector<Caller> expected = callers(500);
    SocketLauncher launcher(folder_);
    ASSERT_TRUE(launcher.listening()) << "systemd-socket-activate did not start";
    const std::vector<CallerOutcome> outcomes =
        call_door(launcher.port(), keys_of(expected), 1, 20min);
    expect_every_application_kept(expected, outcomes);
    expect_nothing_left_running(launcher);
}

}  // namespace
}  // namespace terminal_test
