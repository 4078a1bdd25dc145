#pragma once

#include <cstdint>

namespace platform {

std::int64_t this_process_id();

// Whether a process of that number exists now, whoever's it is.
bool process_exists(std::int64_t process_id);

}  // namespace platform
