#pragma once

#include <string>

#include "platform/descriptor.hpp"
#include "platform/file_system.hpp"

// A file that a record is appended to, named by whoever runs the program, perhaps in a folder
// that others may write in. It is created (mode 0600) when missing; a symbolic link of that name
// is not followed, and the open never waits, so a FIFO or a device there cannot hold the
// program. What it is and whose is handed back for the caller to judge before writing.

namespace platform {

struct LogFile {
    Descriptor fd;         // open for appending, unless the open failed
    int system_error = 0;  // why the open failed, or 0
    // What the open file is; not regular, with no descriptor, for a FIFO with no reader.
    FileFacts facts;
};

LogFile open_log_file(const std::string& path);

}  // namespace platform
