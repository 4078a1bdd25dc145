#pragma once

// Starts the program a test drives, as a child in a session of its own, from a small fixed
// environment and with only the descriptors the test hands it; and ends it with everything it
// started. The harnesses choose what the child's streams are: a terminal, a socket, files.

#include <sys/types.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/descriptor.hpp"

namespace test_support {

// NAME=value entries: PATH, HOME, TMPDIR and the sanitizers' options taken from the test, TERM
// and LC_ALL when not empty, then `set` (overriding) and `unset`. A developer's NO_COLOR or
// COLUMNS cannot change what a test sees.
std::vector<std::string> small_environment(
    const std::string& term, const std::string& locale,
    const std::vector<std::pair<std::string, std::string>>& set,
    const std::vector<std::string>& unset = {});

// The test's own environment, whole, for a launcher that hands it on as it was given it.
std::vector<std::string> inherited_environment();

struct ChildStart {
    std::vector<std::string> argv;         // argv[0] is looked up in PATH when it has no '/'
    std::vector<std::string> environment;  // the whole of it, NAME=value
    std::string cwd;                       // empty: the test's own
    // A terminal's other side: the child's controlling terminal, and its 0, 1 and 2 where
    // `streams` gives none.
    int controlling_terminal = -1;
    int streams[3] = {-1, -1, -1};  // standard input, output and error
    // One more descriptor the child keeps open, as number `inherited_as` (3 or above).
    int inherited = -1;
    int inherited_as = -1;
};

class ChildProcess {
  public:
    // Throws std::runtime_error naming the step that failed, with the system's reason.
    explicit ChildProcess(const ChildStart& start);
    // Kills the child's process group if it still runs, and reaps the child.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    // Readable once the child has ended, for poll(2).
    int ended_descriptor() const { return pidfd_.get(); }
    // Looks whether the child has ended: its exit status, or 128 + signal number; nullopt while
    // it runs. The child stays unreaped until the destructor, so its process group's id cannot
    // be reused while the test holds it.
    std::optional<int> poll_exit();
    // What the last look found.
    std::optional<int> exit_status() const { return status_; }

  private:
    pid_t pid_ = -1;
    Descriptor pidfd_;
    std::optional<int> status_;
};

}  // namespace test_support
