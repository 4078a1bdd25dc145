#pragma once

#include <string>
#include <utility>
#include <vector>

// A command handed to /bin/sh that runs on after the program has ended, as a board's deliver
// command does: started, let go of, and watched only to log a failure.

namespace platform {

// A command for /bin/sh -c that nobody here waits for.
struct DetachedCommand {
    std::string command;
    int input = -1;  // its standard input, read from where the descriptor stands
    // Set over the program's own environment.
    std::vector<std::pair<std::string, std::string>> environment;
    // How its line in the system log names it, should it fail.
    std::string log_name;
};

// Starts the command in a session of its own, with standard output and error on /dev/null and no
// other descriptor of this program's, and returns at once: a watcher process, itself detached,
// waits for it instead and writes one line to the system log when it cannot run or ends with a
// status other than 0.
void start_detached(const DetachedCommand& command);

}  // namespace platform
