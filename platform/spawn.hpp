#pragma once

#include <spawn.h>
#include <sys/types.h>

#include <string>
#include <vector>

// A program started with posix_spawn rather than fork: the child shares this program's memory
// until its exec, so nothing of a large process is copied, and the C library reports a failed
// exec itself. It always starts as a shell expects: every signal at its default action and none
// blocked. The other steps are asked for before start; the first that cannot be set up is what
// start reports.

namespace platform {

class Spawn {
  public:
    Spawn();
    ~Spawn();
    Spawn(const Spawn&) = delete;
    Spawn& operator=(const Spawn&) = delete;

    void in_a_new_session();  // made before the file actions run
    void in_a_new_group();
    void open(int fd, const std::string& path, int flags);
    void duplicate(int from, int to);
    void close_from(int fd);

    // The error number of a start that failed, exec's own included, or 0 with `pid` set.
    // `arguments[0]` is the program's own name.
    int start(const std::string& program, const std::vector<std::string>& arguments,
              char* const* environment, pid_t& pid);

  private:
    void note(int error) {
        if (error_ == 0) error_ = error;
    }

    posix_spawnattr_t attributes_;
    posix_spawn_file_actions_t actions_;
    short flags_;
    int error_ = 0;
};

}  // namespace platform
