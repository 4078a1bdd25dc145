#include "platform/process_ids.hpp"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <limits>
#include <string>

namespace platform {

namespace {

// A process that has ended but is not yet reaped holds nothing any more.
bool is_zombie(std::int64_t process_id) {
    std::ifstream stat_file("/proc/" + std::to_string(process_id) + "/stat");
    std::string stat;
    std::getline(stat_file, stat);
    // "pid (name) state ...": the name may hold anything but ends at the last ')'.
    const auto name_end = stat.rfind(')');
    return name_end != std::string::npos && name_end + 2 < stat.size() &&
           (stat[name_end + 2] == 'Z' || stat[name_end + 2] == 'X');
}

}  // namespace

std::int64_t this_process_id() {
    return ::getpid();
}

bool process_exists(std::int64_t process_id) {
    // 0 and negative numbers would ask about process groups; no process has them.
    if (process_id <= 0 || process_id > std::numeric_limits<pid_t>::max()) return false;
    if (::kill(static_cast<pid_t>(process_id), 0) != 0 && errno != EPERM) return false;
    return !is_zombie(process_id);
}

}  // namespace platform
