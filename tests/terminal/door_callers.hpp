#pragma once

// Many callers of a door at a loopback port, all driven from one thread: each connects, answers
// the door's telnet offers as a plain client would (echo, go-ahead and 8 bits taken, window size
// and terminal type refused), sends its keys at the title's prompt and at the role menu with
// each Enter as CR NUL, and reads until the door closes the connection. Every wait is a poll
// with a deadline.

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace terminal_test {

struct CallerKeys {
    std::string to_menu;    // sent at the title's prompt: up to the role menu
    std::string from_menu;  // sent at the role menu: the rest
};

struct CallerOutcome {
    bool connected = false;
    bool at_menu = false;  // the role menu came, and the rest of the keys went
    bool closed = false;   // the door closed the connection
    std::string text;      // what the door sent, telnet commands taken out
};

// One caller per entry of `keys`, at most `at_once` connected at a time: each starts when one
// before it has closed. When all are connected at once, none goes past the role menu before
// every one is there: then `all_at_menu` runs, and they go on. Gives up on those still
// connected at the deadline.
std::vector<CallerOutcome> call_door(int port, const std::vector<CallerKeys>& keys,
                                     std::size_t at_once, std::chrono::milliseconds deadline,
                                     const std::function<void()>& all_at_menu = {});

}  // namespace terminal_test
