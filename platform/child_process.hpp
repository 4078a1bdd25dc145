#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "platform/descriptor.hpp"
#include "platform/event_loop.hpp"
#include "platform/start_failure.hpp"

// What the two ways of running a program share: owning descriptors, watching a child for its
// end, and stopping it.

namespace platform {

// A program's arguments as exec takes them: pointers into `arguments`, ended by a null.
std::vector<char*> argument_vector(const std::vector<std::string>& arguments);

// The processes below `root` (its children, theirs, and so on) as the process table shows them
// now.
std::vector<pid_t> descendants_of(pid_t root);

// A child started by this process, until it has been reaped.
class ChildProcess {
  public:
    ChildProcess(pid_t pid, EventLoop& loop);
    ~ChildProcess();  // stops and reaps a child that still runs
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Readable once the child has ended; -1 when the system cannot tell (poll then).
    int exit_fd() const { return exit_fd_.get(); }
    // Reaps the child if it has ended, without waiting.
    bool ended();
    // Sends the signal to the child, or to its process group when it leads one, waits a moment
    // for it to end, and kills what is left.
    void stop(int signal_number, bool whole_group);

  private:
    pid_t pid_;
    EventLoop& loop_;
    Descriptor exit_fd_;
    bool reaped_ = false;
};

}  // namespace platform
