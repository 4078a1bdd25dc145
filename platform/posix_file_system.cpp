#include "platform/posix_file_system.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

namespace {

FileFailure failure_of(int error) {
    switch (error) {
        case ENOENT:
            return FileFailure::not_found;
        case ENOTDIR:
            return FileFailure::path_not_found;
        case EEXIST:
            return FileFailure::already_exists;
        case EACCES:
        case EPERM:
        case EISDIR:
            return FileFailure::access_denied;
        case EAGAIN:  // a lease or mandatory lock held elsewhere
        case ETXTBSY:
            return FileFailure::locked;
        case EMFILE:
        case ENFILE:
            return FileFailure::too_many_open;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return FileFailure::no_space;
        case EROFS:
            return FileFailure::read_only_medium;
        case ENOMEDIUM:
            return FileFailure::no_medium;
        case EMEDIUMTYPE:
            return FileFailure::wrong_medium;
        case ENXIO:
        case ENODEV:
            return FileFailure::no_such_device;
        case EIO:
            return FileFailure::device_error;
        default:
            return FileFailure::other;
    }
}

bool parent_is_directory(std::string_view path) {
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    const auto slash = path.rfind('/');
    const std::string parent{slash == std::string_view::npos ? std::string_view{"."}
                             : slash == 0                    ? path.substr(0, 1)
                                                             : path.substr(0, slash)};
    struct stat status {};
    return ::stat(parent.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// The descriptor, or the failure; a path that cannot be a C string is refused.
OpenResult open_path(std::string_view path, int flags) {
    if (path.find('\0') != std::string_view::npos) return {{}, FileFailure::other};
    const std::string c_path{path};
    int fd;
    do {
        fd = ::open(c_path.c_str(), flags | O_NOCTTY | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        FileFailure failure = failure_of(errno);
        // Linux says ENOENT for a missing directory on the way as well as for a missing file.
        if (failure == FileFailure::not_found && !(flags & O_CREAT) &&
            !parent_is_directory(c_path)) {
            failure = FileFailure::path_not_found;
        }
        return {{}, failure};
    }
    return {{fd}, FileFailure::none};
}

}  // namespace

OpenResult PosixFileSystem::open_existing_for_writing(std::string_view path) {
    // Without O_NONBLOCK a serial port waits for carrier and a pipe for a reader.
    OpenResult result = open_path(path, O_WRONLY | O_NONBLOCK);
    if (result.failure == FileFailure::none) {
        const int flags = ::fcntl(result.handle.id, F_GETFL);
        if (flags < 0 || ::fcntl(result.handle.id, F_SETFL, flags & ~O_NONBLOCK) < 0) {
            const FileFailure failure = failure_of(errno);
            ::close(result.handle.id);
            return {{}, failure};
        }
    }
    return result;
}

OpenResult PosixFileSystem::create_file(std::string_view path) {
    return open_path(path, O_WRONLY | O_CREAT | O_EXCL);
}

FileFailure PosixFileSystem::lock_file(FileHandle handle) {
    int result;
    do {
        result = ::flock(handle.id, LOCK_EX | LOCK_NB);
    } while (result < 0 && errno == EINTR);
    if (result == 0) return FileFailure::none;
    switch (errno) {
        case EWOULDBLOCK:
            return FileFailure::locked;
        case ENOLCK:
        case EOPNOTSUPP:
        case EINVAL:
            return FileFailure::locks_unsupported;
        default:
            return failure_of(errno);
    }
}

DeviceAnswer PosixFileSystem::is_character_device(FileHandle handle) {
    struct stat status {};
    if (::fstat(handle.id, &status) < 0) return {false, failure_of(errno)};
    return {S_ISCHR(status.st_mode), FileFailure::none};
}

FileFailure PosixFileSystem::set_raw_transfer(FileHandle handle) {
    termios settings{};
    if (::tcgetattr(handle.id, &settings) < 0) {
        // A device without a line discipline already passes bytes unchanged.
        if (errno == ENOTTY || errno == EINVAL) return FileFailure::none;
        return failure_of(errno);
    }
    termios raw = settings;
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    if (::tcsetattr(handle.id, TCSADRAIN, &raw) < 0) return failure_of(errno);
    saved_terminal_settings_.insert_or_assign(handle.id, settings);
    return FileFailure::none;
}

FileFailure PosixFileSystem::truncate_file(FileHandle handle) {
    int result;
    do {
        result = ::ftruncate(handle.id, 0);
    } while (result < 0 && errno == EINTR);
    return result == 0 ? FileFailure::none : failure_of(errno);
}

WriteResult PosixFileSystem::write_block(FileHandle handle, std::string_view bytes) {
    WriteResult result;
    while (result.written < bytes.size()) {
        const ssize_t n =
            ::write(handle.id, bytes.data() + result.written, bytes.size() - result.written);
        if (n < 0) {
            if (errno == EINTR) continue;
            result.failure = failure_of(errno);
            break;
        }
        if (n == 0) break;
        result.written += static_cast<std::size_t>(n);
    }
    return result;
}

FileFailure PosixFileSystem::close_file(FileHandle handle) {
    if (const auto saved = saved_terminal_settings_.find(handle.id);
        saved != saved_terminal_settings_.end()) {
        ::tcsetattr(handle.id, TCSADRAIN, &saved->second);
        saved_terminal_settings_.erase(saved);
    }
    // Linux releases the descriptor even when close reports a failure, and after EINTR too.
    if (::close(handle.id) == 0 || errno == EINTR) return FileFailure::none;
    return failure_of(errno);
}

std::optional<std::string> PosixFileSystem::current_directory() {
    std::string directory(256, '\0');
    while (::getcwd(directory.data(), directory.size()) == nullptr) {
        if (errno != ERANGE) return std::nullopt;
        directory.resize(directory.size() * 2);
    }
    directory.resize(directory.find('\0'));
    // The kernel marks a directory outside the process's root this way.
    if (directory.empty() || directory.front() != '/') return std::nullopt;
    return directory;
}

}  // namespace platform
