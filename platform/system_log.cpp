#include "platform/system_log.hpp"

#include <syslog.h>

#include <string>

namespace platform {

SystemLog::SystemLog() {
    // The log's socket is opened now and closed on exec: a command started later never holds it.
    ::openlog("aldoran", LOG_PID | LOG_NDELAY, LOG_DAEMON);
}

SystemLog::~SystemLog() {
    ::closelog();
}

void SystemLog::write_line(std::string_view line) {
    const std::string text(line);
    ::syslog(LOG_ERR, "%s", text.c_str());
}

}  // namespace platform
