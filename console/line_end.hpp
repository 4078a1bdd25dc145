#pragma once

#include <string_view>

namespace console {

// How a line ends on the screen, in the application file and on redirected output: as in a DOS
// text file.
inline constexpr std::string_view kLineEnd = "\r\n";

}  // namespace console
