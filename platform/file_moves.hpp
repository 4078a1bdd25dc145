#pragma once

#include <string>

#include "platform/file_system.hpp"

// Moving a file to another name in one step, never replacing what already has that name.

namespace platform {

// `name` in the folder open as `from_folder` becomes `new_name` in `to_folder`
// (already_exists when the new name is taken). AT_FDCWD stands for the current directory.
FileStatus move_without_replacing(int from_folder, const std::string& name, int to_folder,
                                  const std::string& new_name);

// The same for two paths.
FileStatus move_without_replacing(const std::string& path, const std::string& new_path);

}  // namespace platform
