#pragma once

#include <cstdint>
#include <optional>

// This process's number and whether another one still runs, for the store's judgement of a run
// that left its file behind.

namespace platform {

std::int64_t this_process_id();

// Whether a process of that number runs now, whoever's it is: one that has ended and waits to
// be reaped does not.
bool process_exists(std::int64_t process_id);

// When the process of that number began, in nanoseconds since 1970-01-01 00:00 UTC, as closely
// as the system counts it (a clock tick, a hundredth of a second as a rule); nullopt when there
// is no such process.
std::optional<std::int64_t> process_began(std::int64_t process_id);

}  // namespace platform
