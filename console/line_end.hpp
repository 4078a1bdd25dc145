#pragma once

#include <string_view>

// How a line ends on the screen, in the application file and on redirected output: as in a DOS
// text file.

namespace console {

inline constexpr std::string_view kLineEnd = "\r\n";

}  // namespace console
