#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The file operations the file channel needs, as an interface with a small set of failure
// kinds, so host/ maps kinds to error numbers and tests can inject faults.

namespace platform {

// Why a file operation failed, in the few kinds the channel tells apart.
enum class FileFailure : std::uint8_t {
    none,
    not_found,          // the file itself does not exist
    path_not_found,     // a directory on the way is missing or is not a directory
    already_exists,     // create: the name is taken
    access_denied,      // no permission, a directory where a file was wanted, an unwritable file
    locked,             // another process holds the file
    locks_unsupported,  // lock: this file system keeps no locks
    too_many_open,      // no descriptor left
    no_space,           // file system, quota or file-size limit full
    read_only_medium,
    no_medium,
    wrong_medium,
    no_such_device,
    device_error,  // the device reported an input/output failure
    other,
};

// An open file as the file system hands it out; only the file system looks inside.
struct FileHandle {
    int id = -1;
};

// Every result carries, beside the failure's kind, the system's own error number behind it, so
// the people who run the program can be told the system's words; 0 when there is none.
struct FileStatus {
    FileFailure failure = FileFailure::none;
    int system_error = 0;
};

struct OpenResult {
    FileHandle handle;  // valid only when failure is none
    FileFailure failure = FileFailure::none;
    int system_error = 0;
    // open_or_create_for_writing: the file was made by this open; on a failure, the creation
    // is what failed.
    bool created = false;
};

struct WriteResult {
    std::size_t written = 0;  // may fall short of the size given, with or without a failure
    FileFailure failure = FileFailure::none;
    int system_error = 0;
};

struct DeviceAnswer {
    bool character_device = false;
    FileFailure failure = FileFailure::none;
    int system_error = 0;
};

// What kind of file an open handle is, and whose.
struct FileFacts {
    bool regular = true;
    bool owned_by_user = true;  // the user running the program owns it
    std::uint32_t owner = 0;
    std::uint64_t links = 1;  // the names it has
    FileFailure failure = FileFailure::none;
    int system_error = 0;
};

struct DirectoryAnswer {
    std::string path;  // "/" separated; empty on a failure
    // path_not_found when the directory has been removed; anything else means it cannot be
    // reached from here.
    FileFailure failure = FileFailure::none;
    int system_error = 0;
};

// The file operations the text file channel needs, small enough for a test to fake.
class FileSystem {
  public:
    virtual ~FileSystem() = default;

    // Opens an existing file or device for writing only. Never creates and never cuts.
    virtual OpenResult open_existing_for_writing(std::string_view path) = 0;
    // Opens the file for writing only, creating it empty as an ordinary file when it does not
    // exist; never cuts. The handle returned is the only one opened, so nothing can take the
    // name's place between a creation and the open. A symbolic link of that name is refused
    // (access_denied).
    virtual OpenResult open_or_create_for_writing(std::string_view path) = 0;
    // Takes an exclusive advisory lock without waiting.
    virtual FileStatus lock_file(FileHandle handle) = 0;
    virtual DeviceAnswer is_character_device(FileHandle handle) = 0;
    virtual FileFacts file_facts(FileHandle handle) = 0;
    // Lets bytes pass to the device unchanged; given back at the close.
    virtual FileStatus set_raw_transfer(FileHandle handle) = 0;
    // Cuts the file to length zero.
    virtual FileStatus truncate_file(FileHandle handle) = 0;
    virtual WriteResult write_block(FileHandle handle, std::string_view bytes) = 0;
    // Waits until the file's data is on the medium.
    virtual FileStatus sync_file(FileHandle handle) = 0;
    // The handle is released whatever the result.
    virtual FileStatus close_file(FileHandle handle) = 0;
    virtual DirectoryAnswer current_directory() = 0;
};

}  // namespace platform
