/*
 * Reads folders and files through direct system calls. Where listing, opening, reading or dating
 * fails, the error number leaves as a ReadFailure; the yes-or-no questions answer false instead.
 * Both file readers open the path first, hand the descriptor to an owner that closes it even when
 * a later step throws, then share one bounded read loop.
 */
#include "platform/file_reading.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace platform {

namespace {

struct FolderCloser {
    void operator()(DIR* folder) const { ::closedir(folder); }
};

struct Descriptor {
    int fd;
    ~Descriptor() { ::close(fd); }
};

bool is_regular(DIR* folder, const dirent& entry) {
    if (entry.d_type != DT_UNKNOWN) return entry.d_type == DT_REG;
    // Some file systems leave the type to a look of its own.
    struct stat status {};
    // Looked up relative to the open folder, so no path is joined. An entry that vanished
    // meanwhile counts as not regular.
    return ::fstatat(::dirfd(folder), entry.d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISREG(status.st_mode);
}

}  // namespace

ReadFailure::ReadFailure(const std::string& path, int system_error)
    : std::runtime_error(path + ": " + std::strerror(system_error)),
      path_(path),
      system_error_(system_error) {}

bool is_missing_or_refused(int system_error) {
    switch (system_error) {
        case ENOENT:
        case ENOTDIR:
        // Opening a folder read-only succeeds; it is the later read that fails with this.
        case EISDIR:
        case EACCES:
        case EPERM:
        case ELOOP:
        case ENAMETOOLONG:
            return true;
        default:
            return false;
    }
}

std::vector<FolderEntry> read_folder(const std::string& path) {
    const std::unique_ptr<DIR, FolderCloser> folder(::opendir(path.c_str()));
    if (!folder) throw ReadFailure(path, errno);
    std::vector<FolderEntry> entries;
    for (;;) {
        // readdir returns null both at the end and on failure, and only errno tells them apart.
        // Cleared every round, because the fstatat in is_regular may have left a value behind.
        errno = 0;
        const dirent* entry = ::readdir(folder.get());
        if (entry == nullptr) {
            if (errno != 0) throw ReadFailure(path, errno);
            return entries;
        }
        // Copied, since the next readdir may overwrite the entry.
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        entries.push_back({name, is_regular(folder.get(), *entry)});
    }
}

void require_present(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) throw ReadFailure(path, errno);
}

// A dangling link or an unreachable path gives false, not an exception.
bool is_folder(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

namespace {

int open_for_reading(const std::string& path) {
    int fd = -1;
    do {
        // Without O_NONBLOCK a FIFO nobody writes to would hold the open for ever.
        fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) throw ReadFailure(path, errno);
    return fd;
}

std::string read_all(int fd, const std::string& path, std::size_t at_most) {
    std::string bytes;
    char block[16384];
    while (bytes.size() < at_most) {
        // With at_most 20000, a full first read of 16384 leaves 3616 to ask for. Short reads just
        // go round again.
        const ssize_t got = ::read(fd, block, std::min(sizeof block, at_most - bytes.size()));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw ReadFailure(path, errno);
        if (got == 0) break;
        bytes.append(block, static_cast<std::size_t>(got));
    }
    return bytes;
}

}  // namespace

std::string read_file(const std::string& path, std::size_t at_most) {
    const Descriptor owned{open_for_reading(path)};
    return read_all(owned.fd, path, at_most);
}

DatedFile read_dated_file(const std::string& path, std::size_t at_most) {
    const Descriptor owned{open_for_reading(path)};
    struct stat status {};
    // Taken before the read, so a file changed during it carries the earlier time.
    if (::fstat(owned.fd, &status) != 0) throw ReadFailure(path, errno);
    return {read_all(owned.fd, path, at_most), static_cast<std::int64_t>(status.st_mtime)};
}

}  // namespace platform
