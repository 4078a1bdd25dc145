#include "platform/process_ids.hpp"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace platform {

namespace {

constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;
// Where the start time is among the fields after the name: field 22 of the whole line.
constexpr std::size_t kStartTimeField = 19;

// The fields of /proc/PID/stat after the process's name, from its state on; empty when there is
// no such process.
std::vector<std::string> stat_fields(std::int64_t process_id) {
    std::ifstream stat_file("/proc/" + std::to_string(process_id) + "/stat");
    std::string stat;
    std::getline(stat_file, stat);
    // "pid (name) state ...": the name may hold anything but ends at the last ')'.
    const auto name_end = stat.rfind(')');
    std::vector<std::string> fields;
    if (name_end == std::string::npos) return fields;
    std::istringstream rest(stat.substr(name_end + 1));
    for (std::string field; rest >> field;)
        fields.push_back(field);
    return fields;
}

// A process that has ended but is not yet reaped holds nothing any more.
bool is_zombie(std::int64_t process_id) {
    const std::vector<std::string> fields = stat_fields(process_id);
    return !fields.empty() && (fields[0] == "Z" || fields[0] == "X");
}

std::int64_t nanoseconds_of(clockid_t clock) {
    timespec now{};
    ::clock_gettime(clock, &now);
    return std::int64_t{now.tv_sec} * kNanosecondsPerSecond + now.tv_nsec;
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

std::optional<std::int64_t> process_began(std::int64_t process_id) {
    if (process_id <= 0 || process_id > std::numeric_limits<pid_t>::max()) return std::nullopt;
    const std::vector<std::string> fields = stat_fields(process_id);
    if (fields.size() <= kStartTimeField) return std::nullopt;
    const std::string& ticks_text = fields[kStartTimeField];
    std::int64_t ticks = 0;
    const auto [end, error] =
        std::from_chars(ticks_text.data(), ticks_text.data() + ticks_text.size(), ticks);
    const long ticks_per_second = ::sysconf(_SC_CLK_TCK);
    if (error != std::errc{} || ticks_per_second <= 0) return std::nullopt;
    // Counted in ticks since the system started, suspended time included: put on the calendar
    // through the two clocks as they stand now.
    const std::int64_t since_boot =
        ticks / ticks_per_second * kNanosecondsPerSecond +
        ticks % ticks_per_second * kNanosecondsPerSecond / ticks_per_second;
    return nanoseconds_of(CLOCK_REALTIME) - (nanoseconds_of(CLOCK_BOOTTIME) - since_boot);
}

}  // namespace platform
