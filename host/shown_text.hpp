#pragma once

#include <string>
#include <string_view>

// Text from a file as a one-line message may show it, whatever bytes the file holds.

namespace host {

// Text from a file as it may be shown in a one-line message: bytes that are not printable ASCII
// as \xHH, so the line stays one readable line whatever the file holds.
std::string shown_text(std::string_view text);

}  // namespace host
