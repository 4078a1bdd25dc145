#include "platform/process_ids.hpp"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

namespace platform {

std::int64_t this_process_id() {
    return ::getpid();
}

bool process_exists(std::int64_t process_id) {
    // 0 and negative numbers would ask about process groups; no process has them.
    if (process_id <= 0 || process_id > std::numeric_limits<pid_t>::max()) return false;
    return ::kill(static_cast<pid_t>(process_id), 0) == 0 || errno == EPERM;
}

}  // namespace platform
