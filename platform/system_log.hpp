#pragma once

#include <string_view>

namespace platform {

// The system log (syslog(3)) as the daemon `aldoran`: where lines for whoever runs the program
// go when standard error would reach someone else.
class SystemLog {
  public:
    SystemLog();
    ~SystemLog();
    SystemLog(const SystemLog&) = delete;
    SystemLog& operator=(const SystemLog&) = delete;

    // One message, at the error level.
    void write_line(std::string_view line);
};

}  // namespace platform
