#pragma once

#include <string>

// The environment read once at start and handed down, so that the layers below read no
// variable themselves.

namespace program {

// What the program takes from its environment, read once at the start and handed down: the
// layers below read none of it themselves.
struct RunEnvironment {
    std::string term;          // TERM: picks the terminal profile
    bool inside_tmux = false;  // TMUX is set: a tmux pane, whatever TERM says
    bool colour = true;        // false when NO_COLOR is set and not empty
    std::string terminal_log;  // ALDORAN_TERMINAL_LOG: a file for every byte sent
    std::string locale_name;   // the first of LC_ALL, LC_CTYPE and LANG that is set

    static RunEnvironment of_this_process();
};

}  // namespace program
