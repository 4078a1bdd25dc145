#include "platform/file_moves.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/posix_file_system.hpp"

namespace platform {

FileStatus move_without_replacing(int from_folder, const std::string& name, int to_folder,
                                  const std::string& new_name) {
    if (::renameat2(from_folder, name.c_str(), to_folder, new_name.c_str(), RENAME_NOREPLACE) ==
        0) {
        return {};
    }
    if (errno != EINVAL) return {file_failure_of(errno), errno};
    // A file system that cannot promise not to replace: the names moved here carry a process
    // number and a time, so nobody else makes this one meanwhile.
    struct stat taken {};
    if (::fstatat(to_folder, new_name.c_str(), &taken, AT_SYMLINK_NOFOLLOW) == 0) {
        return {FileFailure::already_exists, EEXIST};
    }
    if (::renameat(from_folder, name.c_str(), to_folder, new_name.c_str()) == 0) return {};
    return {file_failure_of(errno), errno};
}

FileStatus move_without_replacing(const std::string& path, const std::string& new_path) {
    return move_without_replacing(AT_FDCWD, path, AT_FDCWD, new_path);
}

}  // namespace platform
