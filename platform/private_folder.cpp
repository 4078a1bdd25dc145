#include "platform/private_folder.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/file_moves.hpp"
#include "platform/posix_file_system.hpp"

namespace platform {

namespace {

FileStatus status_of(int error) {
    return {file_failure_of(error), error};
}

FolderRefused refused(const std::string& path, FolderProblem problem, int system_error = 0) {
    FolderRefused refusal;
    refusal.path = path;
    refusal.problem = problem;
    refusal.system_error = system_error;
    return refusal;
}

struct CheckedFolder {
    Descriptor fd;
    struct stat status {};
};

// The folder `name` inside `at`, made when missing, opened and checked. Group write is a
// refusal unless `group_may_write`; write by others always is.
CheckedFolder open_checked(int at, const std::string& name, const std::string& shown,
                           bool group_may_write) {
    if (::mkdirat(at, name.c_str(), 0700) != 0 && errno != EEXIST) {
        throw refused(shown, FolderProblem::unusable, errno);
    }
    struct stat named {};
    if (::fstatat(at, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
        throw refused(shown, FolderProblem::unusable, errno);
    }
    if (S_ISLNK(named.st_mode)) throw refused(shown, FolderProblem::symbolic_link);
    if (!S_ISDIR(named.st_mode)) throw refused(shown, FolderProblem::not_a_folder);
    // Whatever the name meant a moment ago, what is checked from here on is what was opened.
    CheckedFolder checked{
        Descriptor{::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)}};
    if (!checked.fd) {
        const int error = errno;
        if (error == ELOOP) throw refused(shown, FolderProblem::symbolic_link);
        if (error == ENOTDIR) throw refused(shown, FolderProblem::not_a_folder);
        throw refused(shown, FolderProblem::unusable, error);
    }
    const struct stat& opened = checked.status;
    if (::fstat(checked.fd.get(), &checked.status) != 0) {
        throw refused(shown, FolderProblem::unusable, errno);
    }
    if (opened.st_uid != ::geteuid()) {
        FolderRefused refusal = refused(shown, FolderProblem::other_owner);
        refusal.owner = opened.st_uid;
        refusal.user = ::geteuid();
        throw refusal;
    }
    const mode_t unsafe = group_may_write ? S_IWOTH : (S_IWGRP | S_IWOTH);
    if ((opened.st_mode & unsafe) != 0) {
        FolderRefused refusal = refused(shown, FolderProblem::open_to_others);
        refusal.mode = opened.st_mode & 07777;
        throw refusal;
    }
    return checked;
}

// Gives what `fd` has open to `group`, with the group bits `bits` added to its mode. A user
// outside the group may not: the file is left as it was, which is no failure. Only a file of
// that group gets the bits, so they never open it to another group.
FileStatus give_to_group(int fd, std::uint32_t group, mode_t bits) {
    struct stat status {};
    if (::fstat(fd, &status) != 0) return status_of(errno);
    if (status.st_gid != group) {
        if (::fchown(fd, static_cast<uid_t>(-1), group) != 0) {
            return errno == EPERM ? FileStatus{} : status_of(errno);
        }
        // A change of group takes the set-group-ID bit away; the mode is read again.
        if (::fstat(fd, &status) != 0) return status_of(errno);
    }
    if ((status.st_mode & bits) == bits) return {};
    if (::fchmod(fd, (status.st_mode & 07777) | bits) != 0) return status_of(errno);
    return {};
}

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::string parent_path(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

// The folders above `fd`, up to the root, walked through ".." from what was opened rather than
// by name: each must be root's or the user's, and one that group or others may write in must
// be sticky, or someone else could rename what leads to the folder. `real_path` names them in
// a refusal.
void check_above(int fd, const std::string& real_path, const std::string& shown) {
    struct stat below {};
    if (::fstat(fd, &below) != 0) throw refused(shown, FolderProblem::unusable, errno);
    std::string above = real_path;
    Descriptor here{::openat(fd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC)};
    for (;;) {
        struct stat status {};
        if (!here || ::fstat(here.get(), &status) != 0) {
            throw refused(shown, FolderProblem::unusable, errno);
        }
        // The root is its own parent.
        if (same_file(status, below)) return;
        above = parent_path(above);
        const bool owner_trusted = status.st_uid == 0 || status.st_uid == ::geteuid();
        const bool others_write = (status.st_mode & (S_IWGRP | S_IWOTH)) != 0;
        if (!owner_trusted || (others_write && (status.st_mode & S_ISVTX) == 0)) {
            FolderRefused refusal = refused(shown, FolderProblem::open_above);
            refusal.other = above;
            refusal.owner = status.st_uid;
            refusal.user = ::geteuid();
            refusal.mode = status.st_mode & 07777;
            throw refusal;
        }
        below = status;
        here = Descriptor{::openat(here.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC)};
    }
}

// The path from the root that leads to `fd` now, no symbolic link on it.
std::string real_path_of(int fd, const std::string& path, const std::string& shown) {
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr) {
        throw refused(shown, FolderProblem::unusable, errno);
    }
    struct stat named {};
    struct stat opened {};
    if (::stat(resolved, &named) != 0 || ::fstat(fd, &opened) != 0 || !same_file(named, opened)) {
        throw refused(shown, FolderProblem::moved);
    }
    return resolved;
}

FolderRefused other_file_system(const std::string& shown, const std::string& other) {
    FolderRefused refusal = refused(shown, FolderProblem::other_file_system);
    refusal.other = other;
    return refusal;
}

// An exclusive lock without waiting: false when another process holds one. A file system that
// keeps no locks counts as free; whoever takes files checks more than the lock.
bool lock_now(int fd) {
    int result;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result < 0 && errno == EINTR);
    return result == 0 || errno != EWOULDBLOCK;
}

}  // namespace

OpenResult LockedFile::writer() const {
    const int fd = ::fcntl(fd_.get(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return {{}, file_failure_of(errno), errno};
    return {PosixFileSystem::handle_of(fd)};
}

FileStatus LockedFile::sync_data() const {
    int result;
    do {
        result = ::fdatasync(fd_.get());
    } while (result < 0 && errno == EINTR);
    return result == 0 ? FileStatus{} : status_of(errno);
}

FileStatus LockedFile::share_with_group(std::uint32_t group) const {
    return give_to_group(fd_.get(), group, S_IRGRP);
}

bool LockedFile::is_named(const PrivateFolder& folder, const std::string& name) const {
    struct stat held {};
    struct stat named {};
    return ::fstat(fd_.get(), &held) == 0 &&
           ::fstatat(folder.fd_.get(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

PrivateFolder PrivateFolder::open(const std::string& path) {
    // The folder's own name, as the last part of the path: "link/" or "link/." would have the
    // system follow a symbolic link before the check could see it.
    std::string name = path;
    for (bool trimmed = true; trimmed;) {
        trimmed = false;
        while (name.size() > 1 && name.back() == '/') {
            name.pop_back();
            trimmed = true;
        }
        if (name.size() > 2 && name.ends_with("/.")) {
            name.resize(name.size() - 1);
            trimmed = true;
        }
    }
    const auto slash = name.rfind('/');
    Descriptor parent;
    if (slash != std::string::npos && name != "/") {
        const std::string parent_path = slash == 0 ? "/" : name.substr(0, slash);
        parent = Descriptor{::open(parent_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
        if (!parent) throw refused(path, FolderProblem::unusable, errno);
        name.erase(0, slash + 1);
    }
    CheckedFolder checked = open_checked(parent ? parent.get() : AT_FDCWD, name, path, false);
    // The path other programs are given is the one checked: symbolic links on the way as given
    // could be changed by whoever may write where they are.
    std::string absolute = real_path_of(checked.fd.get(), path, path);
    check_above(checked.fd.get(), absolute, path);
    return {path, std::move(absolute), std::move(checked.fd), checked.status.st_mode & 07777,
            checked.status.st_gid};
}

PrivateFolder PrivateFolder::inner(const std::string& name, Sharing sharing) const {
    const std::string shown = path_ + "/" + name;
    const bool shared = sharing == Sharing::group_of_outer;
    CheckedFolder checked = open_checked(fd_.get(), name, shown, shared);
    if (const auto group = reading_group(); shared && group) {
        // The mode follows the outer folder's, at every start: a store the sysop has just
        // opened to a group is readable to its end from the next run on.
        if (const FileStatus given = give_to_group(checked.fd.get(), *group, S_IRGRP | S_IXGRP);
            given.failure != FileFailure::none) {
            throw refused(shown, FolderProblem::unusable, given.system_error);
        }
        if (::fstat(checked.fd.get(), &checked.status) != 0) {
            throw refused(shown, FolderProblem::unusable, errno);
        }
    }
    return {shown, absolute_path_ + "/" + name, std::move(checked.fd),
            checked.status.st_mode & 07777, checked.status.st_gid};
}

std::optional<std::uint32_t> PrivateFolder::reading_group() const {
    if ((mode_ & (S_IRGRP | S_IXGRP)) != (S_IRGRP | S_IXGRP)) return std::nullopt;
    return group_;
}

void PrivateFolder::check_file_system(const PrivateFolder& with) const {
    struct stat mine {};
    struct stat theirs {};
    if (::fstat(fd_.get(), &mine) != 0 || ::fstat(with.fd_.get(), &theirs) != 0) {
        throw refused(path_, FolderProblem::unusable, errno);
    }
    if (mine.st_dev != theirs.st_dev) throw other_file_system(path_, with.path_);
}

void PrivateFolder::check_inner_file_system(const std::string& name,
                                            const PrivateFolder& with) const {
    struct stat inside {};
    struct stat theirs {};
    if (::fstatat(fd_.get(), name.c_str(), &inside, AT_SYMLINK_NOFOLLOW) != 0) return;
    if (::fstat(with.fd_.get(), &theirs) != 0) throw refused(path_, FolderProblem::unusable, errno);
    if (S_ISDIR(inside.st_mode) && inside.st_dev != theirs.st_dev) {
        throw other_file_system(path_ + "/" + name, with.path_);
    }
}

CreatedFile PrivateFolder::create_locked(const std::string& name) const {
    CreatedFile created;
    int fd;
    do {
        fd = ::openat(fd_.get(), name.c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        created.failure = file_failure_of(errno);
        created.system_error = errno;
        return created;
    }
    Descriptor file{fd};
    // Nobody else can hold the lock of a file made this moment: those who take abandoned files
    // look for the writer's process first, and it is this one.
    lock_now(file.get());
    created.file.emplace(LockedFile{std::move(file)});
    return created;
}

std::vector<std::string> PrivateFolder::names() const {
    std::vector<std::string> found;
    const int fd = ::openat(fd_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return found;
    DIR* directory = ::fdopendir(fd);
    if (directory == nullptr) {
        ::close(fd);
        return found;
    }
    while (const dirent* entry = ::readdir(directory)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") found.emplace_back(name);
    }
    ::closedir(directory);
    return found;
}

std::optional<std::int64_t> PrivateFolder::modified(const std::string& name) const {
    struct stat status {};
    if (::fstatat(fd_.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    return std::int64_t{status.st_mtim.tv_sec} * 1'000'000'000 + status.st_mtim.tv_nsec;
}

std::optional<LockedFile> PrivateFolder::lock_if_free(const std::string& name) const {
    Descriptor fd{::openat(fd_.get(), name.c_str(),
                           O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)};
    if (!fd) return std::nullopt;
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    if (!lock_now(fd.get())) return std::nullopt;
    LockedFile file{std::move(fd)};
    // Another taker may have moved it away and released it before this lock was granted.
    if (!file.is_named(*this, name)) return std::nullopt;
    return file;
}

FileStatus PrivateFolder::move(const std::string& name, const PrivateFolder& to,
                               const std::string& new_name) const {
    return move_without_replacing(fd_.get(), name, to.fd_.get(), new_name);
}

FileStatus PrivateFolder::sync() const {
    int result;
    do {
        result = ::fsync(fd_.get());
    } while (result < 0 && errno == EINTR);
    return result == 0 ? FileStatus{} : status_of(errno);
}

Descriptor PrivateFolder::open_for_reading(const std::string& name) const {
    return Descriptor{
        ::openat(fd_.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC)};
}

}  // namespace platform
