#pragma once

// A system log of the test's own: a datagram or stream socket that stands for /dev/log in a mount
// namespace where the program runs, so lines it logs can be read without a log daemon.

#include <chrono>
#include <string>
#include <vector>

namespace terminal_test {

class PrivateSystemLog {
  public:
    // How the log takes messages: datagrams, or connections that send them each ended by a NUL
    // byte, as some log daemons listen.
    enum class Kind { datagram, stream };

    // The socket at `path`; usable() says whether it could be made.
    explicit PrivateSystemLog(std::string path, Kind kind = Kind::datagram);
    ~PrivateSystemLog();
    PrivateSystemLog(const PrivateSystemLog&) = delete;
    PrivateSystemLog& operator=(const PrivateSystemLog&) = delete;

    // Whether the program can be given this log: the socket is there, and the test may make a
    // mount namespace (root may).
    bool usable() const;
    // Whether the namespace's pseudo-terminals are all taken, as on a system whose every
    // terminal is in use.
    enum class PseudoTerminals { available, exhausted };
    // `command` with a prefix that runs it in a namespace whose /dev holds this log, a null
    // device and pseudo-terminals of its own.
    std::vector<std::string> around(const std::vector<std::string>& command,
                                    PseudoTerminals terminals = PseudoTerminals::available) const;

    // The messages received until one holds `text`, or until the deadline.
    std::string wait_for(const std::string& text, std::chrono::milliseconds deadline);
    // The messages received so far.
    std::string received();

  private:
    std::string path_;
    Kind kind_;
    int fd_ = -1;
    std::vector<int> connections_;
    std::string received_;
};

}  // namespace terminal_test
