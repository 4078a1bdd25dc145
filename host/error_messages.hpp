#pragma once

#include <string_view>

namespace host {

// The message text of a run-time error number; "Unprintable error" for a number without one.
std::string_view error_message(int number);

}  // namespace host
