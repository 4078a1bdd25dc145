/*
 * Fills a RunEnvironment from the process's variables, reading an unset variable the same as an
 * empty one.
 */
#include "program/run_environment.hpp"

#include <cstdlib>
#include <string_view>

namespace program {

namespace {

std::string_view value_of(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string_view{} : std::string_view{value};
}

}  // namespace

RunEnvironment RunEnvironment::of_this_process() {
    RunEnvironment environment;
    environment.term = value_of("TERM");
    environment.inside_tmux = !value_of("TMUX").empty();
    environment.colour = value_of("NO_COLOR").empty();
    environment.terminal_log = value_of("ALDORAN_TERMINAL_LOG");
    // The first name that is not empty wins: with LC_ALL empty, LC_CTYPE unset and LANG=C.UTF-8,
    // the locale is C.UTF-8.
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        if (const std::string_view name = value_of(variable); !name.empty()) {
            environment.locale_name = name;
            break;
        }
    }
    return environment;
}

}  // namespace program
