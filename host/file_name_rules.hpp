#pragma once

#include "platform/file_system.hpp"

#include <string>
#include <string_view>

// The file name rules: a typed file name checked, upper-cased for comparison and turned into a
// host path. Opening the file is the channel's part.

namespace host {

// A file name after the name rules.
struct FileName {
    // Drive, colon and full path with a to z upper-cased; what the already-open test compares.
    std::string normalised;
    // What is opened on the host: "/" separated, relative to the current directory unless the
    // name was absolute, with the case as typed.
    std::string host_path;
};

// Applies the name rules to a name that is not a device name. Raises 64 "Bad file name" for a
// name that breaks them, 68 "Device unavailable" for a drive other than C: or a current
// directory that cannot be read, and 76 "Path not found" for a current directory that has been
// removed.
FileName normalise_file_name(std::string_view name, platform::FileSystem& files);

}  // namespace host
