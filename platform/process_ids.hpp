#pragma once

#include <cstdint>

namespace platform {

std::int64_t this_process_id();

// Whether a process of that number runs now, whoever's it is: one that has ended and waits to
// be reaped does not.
bool process_exists(std::int64_t process_id);

}  // namespace platform
