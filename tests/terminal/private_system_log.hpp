#pragma once

// A system log of the test's own: a datagram socket that stands for /dev/log in a mount
// namespace where the program runs, so lines it logs can be read without a log daemon.

#include <chrono>
#include <string>
#include <vector>

namespace terminal_test {

class PrivateSystemLog {
  public:
    // The socket at `path`; listening() says whether it could be made.
    explicit PrivateSystemLog(std::string path);
    ~PrivateSystemLog();
    PrivateSystemLog(const PrivateSystemLog&) = delete;
    PrivateSystemLog& operator=(const PrivateSystemLog&) = delete;

    // Whether the program can be given this log: the socket is there, and the test may make a
    // mount namespace (root may).
    bool usable() const;
    // `command` with a prefix that runs it in a namespace whose /dev holds this log, a null
    // device and pseudo-terminals of its own.
    std::vector<std::string> around(const std::vector<std::string>& command) const;

    // The messages received until one holds `text`, or until the deadline.
    std::string wait_for(const std::string& text, std::chrono::milliseconds deadline);
    // The messages received so far.
    std::string received();

  private:
    std::string path_;
    int fd_ = -1;
    std::string received_;
};

}  // namespace terminal_test
