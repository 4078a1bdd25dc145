#include "platform/pseudo_terminal_child.hpp"

#include <fcntl.h>

#include "platform/spawn.hpp"

extern char** environ;

namespace platform {

int start_on_pseudo_terminal(const std::string& program, const std::vector<std::string>& arguments,
                             const PseudoTerminal& terminal, bool input_from_terminal, pid_t& pid) {
    Spawn spawn;
    spawn.in_a_new_session();
    // The new session's leader opening a terminal without O_NOCTTY makes it its controlling
    // terminal; the session is made before the file actions run.
    spawn.open(1, terminal.slave_path(), O_RDWR);
    spawn.duplicate(1, 2);
    if (input_from_terminal) spawn.duplicate(1, 0);
    spawn.close_from(3);
    return spawn.start(program, arguments, environ, pid);
}

int start_on_pipes(const std::string& program, const std::vector<std::string>& arguments,
                   int output, int input, pid_t& pid) {
    Spawn spawn;
    spawn.in_a_new_session();
    spawn.duplicate(output, 1);
    spawn.duplicate(output, 2);
    if (input >= 0) spawn.duplicate(input, 0);
    spawn.close_from(3);
    return spawn.start(program, arguments, environ, pid);
}

}  // namespace platform
