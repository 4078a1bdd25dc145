#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// Reading folders and files for a reader of what the program wrote; nothing here writes.

namespace platform {

// Whether an error number says there is nothing to read at a path (no such file, no
// permission, not the kind asked for), as opposed to a fault of the device while reading.
bool is_missing_or_refused(int system_error);

// A folder or file that could not be read: its path and the system's error number.
class ReadFailure : public std::runtime_error {
  public:
    ReadFailure(const std::string& path, int system_error);

    const std::string& path() const { return path_; }
    int system_error() const { return system_error_; }
    // No such file, no permission, not the kind asked for: nothing to read there, as opposed to
    // a fault of the device while reading.
    bool is_missing_or_refused() const { return platform::is_missing_or_refused(system_error_); }

  private:
    std::string path_;
    int system_error_;
};

struct FolderEntry {
    std::string name;
    bool regular_file = false;  // a symbolic link is not one, whatever it leads to
};

// The entries of a folder, without "." and "..", in no particular order.
std::vector<FolderEntry> read_folder(const std::string& path);

// Throws ReadFailure when nothing has the name (a symbolic link is something).
void require_present(const std::string& path);

// Whether the path leads to a folder (through symbolic links, as reading it would).
bool is_folder(const std::string& path);

// The whole contents of a file, or its first `at_most` bytes (a path that names a device could
// otherwise be read for ever).
std::string read_file(const std::string& path, std::size_t at_most = SIZE_MAX);

// The same bytes, and when the file was last changed (seconds since 1970-01-01 00:00 UTC), both
// from the one file opened.
struct DatedFile {
    std::string bytes;
    std::int64_t modified = 0;
};
DatedFile read_dated_file(const std::string& path, std::size_t at_most = SIZE_MAX);

}  // namespace platform
