#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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

struct OpenResult {
    FileHandle handle;  // valid only when failure is none
    FileFailure failure = FileFailure::none;
};

struct WriteResult {
    std::size_t written = 0;  // may fall short of the size given, with or without a failure
    FileFailure failure = FileFailure::none;
};

struct DeviceAnswer {
    bool character_device = false;
    FileFailure failure = FileFailure::none;
};

// The file operations the text file channel needs, small enough for a test to fake.
class FileSystem {
  public:
    virtual ~FileSystem() = default;

    // Opens an existing file or device for writing only. Never creates and never cuts.
    virtual OpenResult open_existing_for_writing(std::string_view path) = 0;
    // Creates a new, empty ordinary file, open for writing; already_exists if the name is taken.
    virtual OpenResult create_file(std::string_view path) = 0;
    // Takes an exclusive advisory lock without waiting.
    virtual FileFailure lock_file(FileHandle handle) = 0;
    virtual DeviceAnswer is_character_device(FileHandle handle) = 0;
    // Lets bytes pass to the device unchanged; given back at the close.
    virtual FileFailure set_raw_transfer(FileHandle handle) = 0;
    // Cuts the file to length zero.
    virtual FileFailure truncate_file(FileHandle handle) = 0;
    virtual WriteResult write_block(FileHandle handle, std::string_view bytes) = 0;
    // The handle is released whatever the result.
    virtual FileFailure close_file(FileHandle handle) = 0;
    // The current directory, "/" separated; nullopt when it cannot be read.
    virtual std::optional<std::string> current_directory() = 0;
};

}  // namespace platform
