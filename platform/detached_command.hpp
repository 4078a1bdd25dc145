#pragma once

#include <string>
#include <string_view>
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
    // How its line in the system log begins, should it fail; what happened follows.
    std::string log_name;
    // How a line the command wrote on standard error is shown in that line, so that it stays
    // one line whatever the bytes.
    std::string (*shown)(std::string_view text) = nullptr;
};

// Starts the command in a session of its own, with standard output on /dev/null, standard error
// on a pipe and no other descriptor of this program's, and returns at once: a watcher process,
// itself detached, waits for it instead. When the command cannot run or ends with a status other
// than 0, the watcher writes one line to the system log: what happened, and the first line the
// command wrote on standard error (at most 300 bytes of it). It reads everything else there and
// drops it, so the command never waits on a full pipe, until every process that holds the pipe
// has let it go.
void start_detached(const DetachedCommand& command);

}  // namespace platform
