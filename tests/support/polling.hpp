#pragma once

// Waiting with a deadline, for tests on a loaded machine: a condition is looked at again and
// again until it holds or the deadline passes, and no fixed pause decides an outcome.

#include <algorithm>
#include <chrono>
#include <climits>
#include <functional>
#include <thread>

namespace test_support {

using Clock = std::chrono::steady_clock;

// What is left until `end`, for poll(2): never negative, never past INT_MAX.
inline int milliseconds_until(Clock::time_point end) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, INT_MAX));
}

// Looks at `ready` until it holds, and once more at the deadline. Between looks `pause` runs
// for the given time: by default a sleep; a session's own wait keeps its output read meanwhile.
inline bool eventually(
    const std::function<bool()>& ready,
    std::chrono::milliseconds deadline = std::chrono::seconds(10),
    const std::function<void(std::chrono::milliseconds)>& pause =
        [](std::chrono::milliseconds time) { std::this_thread::sleep_for(time); }) {
    const auto end = Clock::now() + deadline;
    while (Clock::now() < end) {
        if (ready()) return true;
        pause(std::chrono::milliseconds(10));
    }
    return ready();
}

}  // namespace test_support
