#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/descriptor.hpp"
#include "platform/file_system.hpp"

// Folders only their owner may change, checked as sshd checks its own (no link, the user's own,
// no group or other write) and then used through held descriptors.

namespace platform {

// Why a folder that must be the running user's alone is not used.
enum class FolderProblem : std::uint8_t {
    symbolic_link,
    not_a_folder,
    other_owner,     // `owner` has it, not `user`
    open_to_others,  // someone else may write in it: `mode` has its permission bits
    // A folder above it, `other`, could have it swapped for another: it belongs to `owner`, who
    // is neither root nor `user`, or (when `owner` is either) group or others may write in it
    // and it has no sticky bit (`mode`).
    open_above,
    // It is on another file system than `other`, so nothing can be renamed between the two.
    other_file_system,
    moved,     // its path no longer leads to what was checked
    unusable,  // it cannot be made or opened: `system_error` says why
};

struct FolderRefused {
    std::string path;
    FolderProblem problem = FolderProblem::unusable;
    int system_error = 0;
    std::uint32_t owner = 0;
    std::uint32_t user = 0;
    std::uint32_t mode = 0;
    std::string other;
};

class PrivateFolder;

// A file this process holds an exclusive lock on, from its creation or its taking until it goes.
// Another process that asks for the lock learns that the file is in use.
class LockedFile {
  public:
    LockedFile(LockedFile&&) = default;
    LockedFile& operator=(LockedFile&&) = default;

    // A descriptor of its own for the writer, as a handle of the POSIX file system: closing it
    // keeps the lock, which stays with this file's descriptor.
    OpenResult writer() const;
    FileStatus sync_data() const;
    // Whether `name` in `folder` is still this file, not one made since under that name.
    bool is_named(const PrivateFolder& folder, const std::string& name) const;
    // Readable by the members of `group` too (mode 0640), when this user may give the file to
    // that group; a user outside it leaves the file as it is, the owner's alone.
    FileStatus share_with_group(std::uint32_t group) const;

  private:
    friend class PrivateFolder;
    explicit LockedFile(Descriptor fd) : fd_(std::move(fd)) {}

    Descriptor fd_;
};

struct CreatedFile {
    std::optional<LockedFile> file;           // set when failure is none
    FileFailure failure = FileFailure::none;  // already_exists: the name was taken
    int system_error = 0;
};

// Who besides the owner may use a folder inside another.
enum class Sharing : std::uint8_t {
    owner_only,  // nobody else may write in it
    // The outer folder's group may read it when the outer folder lets that group read, and may
    // write in it when the sysop allows that; others never write.
    group_of_outer,
};

// A folder that only the running user (and, for an inner folder shared so, its group) can
// change, held open once checked, so that its path cannot be swapped for another afterwards:
// every operation is relative to the folder itself.
class PrivateFolder {
  public:
    // The folder at `path` (relative to the current directory, or absolute), made with mode 0700
    // when it is missing. Throws FolderRefused when it is a symbolic link, is not a folder, is
    // not the running user's, or can be written by group or others; or when a folder above it
    // lets anyone but root and the user rename what it holds, so that its path, once checked,
    // goes on leading to it (a sticky folder such as /tmp does not: there only an entry's owner
    // may rename it).
    static PrivateFolder open(const std::string& path);
    // The same for the folder `name` inside this one, made with mode 0700 when missing. Shared
    // with this folder's group, it is given that group with group read and search when this
    // folder grants both, and group write in it is no refusal.
    PrivateFolder inner(const std::string& name, Sharing sharing = Sharing::owner_only) const;
    // Throws FolderRefused when the folder `name` inside this one is there and is not on the
    // file system of `with`.
    void check_inner_file_system(const std::string& name, const PrivateFolder& with) const;
    // Throws FolderRefused when this folder is not on the file system of `with`.
    void check_file_system(const PrivateFolder& with) const;

    // The group whose members may read and search this folder: set when the folder grants both.
    std::optional<std::uint32_t> reading_group() const;

    // As given, for messages; and from the root through checked folders only, no symbolic
    // link on the way, for other programs.
    const std::string& path() const { return path_; }
    const std::string& absolute_path() const { return absolute_path_; }

    // Makes `name` new (mode 0600, no symbolic link followed) and locks it at once.
    CreatedFile create_locked(const std::string& name) const;
    // The names of what the folder holds, "." and ".." aside.
    std::vector<std::string> names() const;
    // When `name` was last written, in nanoseconds since 1970-01-01 00:00 UTC; nullopt when it
    // is gone.
    std::optional<std::int64_t> modified(const std::string& name) const;
    // Opens `name` and takes its lock, unless another process holds it or the name is gone.
    std::optional<LockedFile> lock_if_free(const std::string& name) const;
    // Moves the file `name` to `new_name` in `to`, in one step, never replacing a file there
    // (already_exists when the new name is taken).
    FileStatus move(const std::string& name, const PrivateFolder& to,
                    const std::string& new_name) const;
    // Waits until the folder's entries are on the medium.
    FileStatus sync() const;
    // `name` opened for reading; an empty descriptor when it cannot be.
    Descriptor open_for_reading(const std::string& name) const;

  private:
    friend class LockedFile;
    PrivateFolder(std::string path, std::string absolute_path, Descriptor fd, std::uint32_t mode,
                  std::uint32_t group)
        : path_(std::move(path)),
          absolute_path_(std::move(absolute_path)),
          fd_(std::move(fd)),
          mode_(mode),
          group_(group) {}

    std::string path_;
    std::string absolute_path_;
    Descriptor fd_;
    std::uint32_t mode_;  // the permission bits as checked
    std::uint32_t group_;
};

}  // namespace platform
