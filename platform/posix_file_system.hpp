#pragma once

#include "platform/file_system.hpp"

#include <termios.h>

#include <map>

// The file system interface on Linux: the system calls, and the error numbers turned into
// failure kinds.

namespace platform {

// The failure kind of a system error number.
FileFailure file_failure_of(int error);

// The file system of the running Linux host.
class PosixFileSystem final : public FileSystem {
  public:
    PosixFileSystem() = default;
    PosixFileSystem(const PosixFileSystem&) = delete;
    PosixFileSystem& operator=(const PosixFileSystem&) = delete;

    // The handle of a descriptor opened elsewhere, which this file system then writes and closes.
    static FileHandle handle_of(int fd) { return {fd}; }

    OpenResult open_existing_for_writing(std::string_view path) override;
    OpenResult open_or_create_for_writing(std::string_view path) override;
    FileStatus lock_file(FileHandle handle) override;
    DeviceAnswer is_character_device(FileHandle handle) override;
    FileFacts file_facts(FileHandle handle) override;
    FileStatus set_raw_transfer(FileHandle handle) override;
    FileStatus truncate_file(FileHandle handle) override;
    WriteResult write_block(FileHandle handle, std::string_view bytes) override;
    FileStatus sync_file(FileHandle handle) override;
    FileStatus close_file(FileHandle handle) override;
    DirectoryAnswer current_directory() override;

  private:
    // Terminal settings to give back at the close, by descriptor.
    std::map<int, termios> saved_terminal_settings_;
};

}  // namespace platform
