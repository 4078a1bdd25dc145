#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/file_system.hpp"

// Why a file found at a name the program writes to is not written, in the operator's words: in a
// folder that others may write in, a file that is not a regular one, is another user's or has
// other names (hard links) may be read or redirected by someone else. None: it may be written.

namespace host {

std::optional<std::string> refusal_of(const platform::FileFacts& facts);

// The words for a special file found out before it could be looked at: a FIFO with no reader or
// a device node with no device behind it, which a non-blocking open refuses.
inline constexpr std::string_view kNotRegularFile = "refused, as it is not a regular file";

}  // namespace host
