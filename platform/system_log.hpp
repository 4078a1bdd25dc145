#pragma once

#include <string>
#include <string_view>

// The system log as the daemon `aldoran`: where lines for whoever runs the program go when
// standard error would reach someone else. Our own socket rather than syslog(3): its socket
// blocks when the log does not read, and its closelog() renames every other user's lines. Like
// syslog(3) it takes a datagram socket, else a stream socket for a log that listens on one.

namespace platform {

class SystemLog {
  public:
    // `socket_path` is the log's socket; tests give one of their own.
    explicit SystemLog(std::string socket_path = "/dev/log");
    ~SystemLog();
    SystemLog(const SystemLog&) = delete;
    SystemLog& operator=(const SystemLog&) = delete;

    // How much a line matters: a trouble for the operator, or the record of a routine event.
    enum class Level { error, notice };

    // One message; dropped if the log cannot take it now.
    void write_line(std::string_view line, Level level = Level::error);

  private:
    void connect();

    std::string socket_path_;
    int fd_ = -1;
    bool stream_ = false;  // the log listens on a stream socket
};

}  // namespace platform
