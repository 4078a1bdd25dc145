#pragma once

#include <cstdint>

// This process's number and whether another one still runs, for the store's judgement of a run
// that left its file behind.

namespace platform {

std::int64_t this_process_id();

// Whether a process of that number runs now, whoever's it is: one that has ended and waits to
// be reaped does not.
bool process_exists(std::int64_t process_id);

}  // namespace platform
