#include "platform/posix_file_system.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

FileFailure file_failure_of(int error) {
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
        case ELOOP:  // a symbolic link where the file was to be, refused by O_NOFOLLOW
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

namespace {

FileStatus status_of(int error) {
    return {file_failure_of(error), error};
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
    if (path.find('\0') != std::string_view::npos) return {{}, FileFailure::other, EINVAL};
    const std::string c_path{path};
    int fd;
    do {
        fd = ::open(c_path.c_str(), flags | O_NOCTTY | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int error = errno;
        FileFailure failure = file_failure_of(error);
        // Linux says ENOENT for a missing directory on the way as well as for a missing file.
        if (failure == FileFailure::not_found && !(flags & O_CREAT) &&
            !parent_is_directory(c_path)) {
            failure = FileFailure::path_not_found;
        }
        return {{}, failure, error};
    }
    return {{fd}, FileFailure::none};
}

// Without O_NONBLOCK a serial port waits for carrier and a pipe for a reader; the descriptor
// blocks again once open.
OpenResult open_without_waiting(std::string_view path, int flags) {
    OpenResult result = open_path(path, flags | O_WRONLY | O_NONBLOCK);
    if (result.failure == FileFailure::none) {
        const int status = ::fcntl(result.handle.id, F_GETFL);
        if (status < 0 || ::fcntl(result.handle.id, F_SETFL, status & ~O_NONBLOCK) < 0) {
            const int error = errno;
            ::close(result.handle.id);
            return {{}, file_failure_of(error), error};
        }
    }
    return result;
}

}  // namespace

OpenResult PosixFileSystem::open_existing_for_writing(std::string_view path) {
    return open_without_waiting(path, 0);
}

OpenResult PosixFileSystem::open_or_create_for_writing(std::string_view path) {
    // Another run may make or remove the name between the two tries; a few rounds settle it.
    constexpr int kRounds = 8;
    OpenResult created;
    for (int round = 0; round < kRounds; ++round) {
        const OpenResult opened = open_without_waiting(path, O_NOFOLLOW);
        if (opened.failure != FileFailure::not_found) return opened;
        // O_EXCL follows no symbolic link either, and fails on a name that is taken meanwhile.
        created = open_path(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW);
        created.created = true;
        if (created.failure != FileFailure::already_exists) return created;
    }
    return created;
}

FileStatus PosixFileSystem::lock_file(FileHandle handle) {
    int result;
    do {
        result = ::flock(handle.id, LOCK_EX | LOCK_NB);
    } while (result < 0 && errno == EINTR);
    if (result == 0) return {};
    const int error = errno;
    switch (error) {
        case EWOULDBLOCK:
            return {FileFailure::locked, error};
        case ENOLCK:
        case EOPNOTSUPP:
        case EINVAL:
            return {FileFailure::locks_unsupported, error};
        default:
            return status_of(error);
    }
}

DeviceAnswer PosixFileSystem::is_character_device(FileHandle handle) {
    struct stat status {};
    if (::fstat(handle.id, &status) < 0) return {false, file_failure_of(errno), errno};
    return {S_ISCHR(status.st_mode), FileFailure::none};
}

FileFacts PosixFileSystem::file_facts(FileHandle handle) {
    struct stat status {};
    if (::fstat(handle.id, &status) < 0) {
        FileFacts failed;
        failed.failure = file_failure_of(errno);
        failed.system_error = errno;
        return failed;
    }
    FileFacts facts;
    facts.regular = S_ISREG(status.st_mode);
    facts.owner = status.st_uid;
    facts.owned_by_user = status.st_uid == ::geteuid();
    facts.links = status.st_nlink;
    return facts;
}

FileStatus PosixFileSystem::set_raw_transfer(FileHandle handle) {
    termios settings{};
    if (::tcgetattr(handle.id, &settings) < 0) {
        // A device without a line discipline already passes bytes unchanged.
        if (errno == ENOTTY || errno == EINVAL) return {};
        return status_of(errno);
    }
    termios raw = settings;
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    if (::tcsetattr(handle.id, TCSADRAIN, &raw) < 0) return status_of(errno);
    saved_terminal_settings_.insert_or_assign(handle.id, settings);
    return {};
}

FileStatus PosixFileSystem::truncate_file(FileHandle handle) {
    int result;
    do {
        result = ::ftruncate(handle.id, 0);
    } while (result < 0 && errno == EINTR);
    return result == 0 ? FileStatus{} : status_of(errno);
}

WriteResult PosixFileSystem::write_block(FileHandle handle, std::string_view bytes) {
    WriteResult result;
    while (result.written < bytes.size()) {
        const ssize_t n =
            ::write(handle.id, bytes.data() + result.written, bytes.size() - result.written);
        if (n < 0) {
            if (errno == EINTR) continue;
            result.failure = file_failure_of(errno);
            result.system_error = errno;
            break;
        }
        if (n == 0) break;
        result.written += static_cast<std::size_t>(n);
    }
    return result;
}

FileStatus PosixFileSystem::sync_file(FileHandle handle) {
    int result;
    do {
        result = ::fdatasync(handle.id);
    } while (result < 0 && errno == EINTR);
    if (result == 0) return {};
    // A file that cannot be synchronised has nothing waiting to be lost.
    if (errno == EINVAL || errno == EROFS) return {};
    return status_of(errno);
}

FileStatus PosixFileSystem::close_file(FileHandle handle) {
    if (const auto saved = saved_terminal_settings_.find(handle.id);
        saved != saved_terminal_settings_.end()) {
        ::tcsetattr(handle.id, TCSADRAIN, &saved->second);
        saved_terminal_settings_.erase(saved);
    }
    // Linux releases the descriptor even when close reports a failure, and after EINTR too.
    if (::close(handle.id) == 0 || errno == EINTR) return {};
    return status_of(errno);
}

DirectoryAnswer PosixFileSystem::current_directory() {
    std::string directory(256, '\0');
    while (::getcwd(directory.data(), directory.size()) == nullptr) {
        const int error = errno;
        if (error == ERANGE) {
            directory.resize(directory.size() * 2);
            continue;
        }
        // ENOENT stands both for a directory that has been removed and for one outside the
        // process's root; only the removed one has no links left.
        struct stat status {};
        const bool removed = error == ENOENT && (::stat(".", &status) != 0 || status.st_nlink == 0);
        return {{}, removed ? FileFailure::path_not_found : FileFailure::no_such_device, error};
    }
    directory.resize(directory.find('\0'));
    // Older C libraries hand the kernel's mark of a directory outside the root on as a name.
    if (directory.empty() || directory.front() != '/') {
        return {{}, FileFailure::no_such_device, ENOENT};
    }
    return {directory};
}

}  // namespace platform
