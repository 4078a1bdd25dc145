#pragma once

// Many callers of a door at a loopback port, all driven from one thread: each connects, answers
// the door's telnet offers as a plain client would (echo, go-ahead and 8 bits taken, window size
// and terminal type refused), waits for the title's prompt, sends its keys with each Enter as
// CR NUL, and reads until the door closes the connection. Every wait is a poll with a deadline.

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace terminal_test {

struct CallerOutcome {
    bool connected = false;
    bool prompted = false;  // the title's "Press Any Key to Begin..." came, and the keys went
    bool closed = false;    // the door closed the connection
    std::string text;       // what the door sent, telnet commands taken out
};

// One caller per entry of `keys`, at most `at_once` connected at a time: each starts when one
// before it has closed. Gives up on those still connected at the deadline.
std::vector<CallerOutcome> call_door(int port, const std::vector<std::string>& keys,
                                     std::size_t at_once, std::chrono::milliseconds deadline);

}  // namespace terminal_test
