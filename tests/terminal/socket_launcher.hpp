#pragma once

// systemd's socket launcher in the door's folder, as a board or inetd starts the door: one door
// per connection, the connection as its standard input and output.

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/child_process.hpp"

#include "tests/terminal/program_fixture.hpp"

namespace terminal_test {

class SocketLauncher {
  public:
    // Listens on a free loopback port and starts `door` (the built program when empty) for each
    // connection, in the folder; the launcher's own log goes to the folder's .launcher.
    explicit SocketLauncher(const WorkFolder& folder, std::vector<std::string> door = {});
    ~SocketLauncher();  // the launcher and everything in its session, killed
    SocketLauncher(const SocketLauncher&) = delete;
    SocketLauncher& operator=(const SocketLauncher&) = delete;

    int port() const { return port_; }
    pid_t pid() const { return pid_; }
    bool listening() const;
    // The door the launcher started first, once it has.
    std::optional<pid_t> door() const;
    // "Child N died with code C": the first door has ended.
    bool door_ended() const;
    // The processes of the launcher's session other than the launcher: the doors still running
    // and what they started there.
    std::vector<pid_t> doors_running() const;

  private:
    std::string log_;
    int port_;
    std::unique_ptr<test_support::ChildProcess> launcher_;
    pid_t pid_ = -1;
};

}  // namespace terminal_test
