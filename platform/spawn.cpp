/*
 * Gathers the attributes and file actions of a child process, then hands them to posix_spawn in
 * one call. The file actions run in the child in the order they were added, so the order of open,
 * duplicate and close_from matters.
 */
#include "platform/spawn.hpp"

#include <signal.h>

#include "platform/child_process.hpp"

namespace platform {

Spawn::Spawn() : flags_(POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK) {
    ::posix_spawnattr_init(&attributes_);
    ::posix_spawn_file_actions_init(&actions_);
    // Ignored signals and the blocked mask both survive an exec, so the child would inherit this
    // program's unless both are reset.
    sigset_t all;
    sigfillset(&all);
    sigset_t none;
    sigemptyset(&none);
    note(::posix_spawnattr_setsigdefault(&attributes_, &all));
    note(::posix_spawnattr_setsigmask(&attributes_, &none));
}

Spawn::~Spawn() {
    ::posix_spawn_file_actions_destroy(&actions_);
    ::posix_spawnattr_destroy(&attributes_);
}

void Spawn::in_a_new_session() {
    flags_ |= POSIX_SPAWN_SETSID;
}

void Spawn::in_a_new_group() {
    note(::posix_spawnattr_setpgroup(&attributes_, 0));
    flags_ |= POSIX_SPAWN_SETPGROUP;
}

void Spawn::open(int fd, const std::string& path, int flags) {
    note(::posix_spawn_file_actions_addopen(&actions_, fd, path.c_str(), flags, 0));
}

void Spawn::duplicate(int from, int to) {
    note(::posix_spawn_file_actions_adddup2(&actions_, from, to));
}

void Spawn::close_from(int fd) {
    note(::posix_spawn_file_actions_addclosefrom_np(&actions_, fd));
}

int Spawn::start(const std::string& program, const std::vector<std::string>& arguments,
                 char* const* environment, pid_t& pid) {
    // Set only now, as the session and group calls add to flags_ until here.
    note(::posix_spawnattr_setflags(&attributes_, flags_));
    if (error_ != 0) return error_;
    std::vector<char*> argv = argument_vector(arguments);
    return ::posix_spawn(&pid, program.c_str(), &actions_, &attributes_, argv.data(), environment);
}

}  // namespace platform
