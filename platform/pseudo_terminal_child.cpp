#include "platform/pseudo_terminal_child.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>

extern char** environ;

namespace platform {

namespace {

// posix_spawn rather than fork: the child shares this program's memory until its exec, so
// nothing of a large process is copied, and the C library reports a failed exec itself.
class SpawnAttributes {
  public:
    SpawnAttributes() { ::posix_spawnattr_init(&attributes_); }
    ~SpawnAttributes() { ::posix_spawnattr_destroy(&attributes_); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    posix_spawnattr_t* get() { return &attributes_; }

  private:
    posix_spawnattr_t attributes_;
};

class SpawnFileActions {
  public:
    SpawnFileActions() { ::posix_spawn_file_actions_init(&actions_); }
    ~SpawnFileActions() { ::posix_spawn_file_actions_destroy(&actions_); }
    SpawnFileActions(const SpawnFileActions&) = delete;
    SpawnFileActions& operator=(const SpawnFileActions&) = delete;
    posix_spawn_file_actions_t* get() { return &actions_; }

  private:
    posix_spawn_file_actions_t actions_;
};

}  // namespace

int start_on_pseudo_terminal(const std::string& program, const std::vector<std::string>& arguments,
                             const PseudoTerminal& terminal, bool input_from_terminal, pid_t& pid) {
    SpawnAttributes attributes;
    sigset_t all;
    sigfillset(&all);
    sigset_t none;
    sigemptyset(&none);
    int error = ::posix_spawnattr_setsigdefault(attributes.get(), &all);
    if (error == 0) error = ::posix_spawnattr_setsigmask(attributes.get(), &none);
    if (error == 0) {
        error = ::posix_spawnattr_setflags(
            attributes.get(), POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    }

    // The new session's leader opening a terminal without O_NOCTTY makes it its controlling
    // terminal; the session is made before the file actions run.
    SpawnFileActions actions;
    if (error == 0) {
        error = ::posix_spawn_file_actions_addopen(actions.get(), 1, terminal.slave_path().c_str(),
                                                   O_RDWR, 0);
    }
    if (error == 0) error = ::posix_spawn_file_actions_adddup2(actions.get(), 1, 2);
    if (error == 0 && input_from_terminal) {
        error = ::posix_spawn_file_actions_adddup2(actions.get(), 1, 0);
    }
    if (error == 0) error = ::posix_spawn_file_actions_addclosefrom_np(actions.get(), 3);
    if (error != 0) return error;

    std::vector<char*> argv = argument_vector(arguments);
    return ::posix_spawn(&pid, program.c_str(), actions.get(), attributes.get(), argv.data(),
                         environ);
}

}  // namespace platform
