#pragma once

#include "platform/file_system.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// The numbered file channels: open, buffered print, close, and the failures mapped to their
// error numbers. The system calls themselves are platform/'s FileSystem.

namespace host {

// The screen half of the print operations: the SCRN: and CONS: devices, and every print made
// while no channel is selected.
class ScreenLines {
  public:
    virtual ~ScreenLines() = default;
    virtual void print_text_line(std::string_view text) = 0;
};

enum class ChannelKind : std::uint8_t {
    ordinary_file,
    character_device,  // a host device, or a named serial port or printer
    screen,
};

// One open output channel.
struct FileChannel {
    static constexpr std::size_t file_buffer_size = 512;

    int number = 0;
    ChannelKind kind = ChannelKind::ordinary_file;
    platform::FileHandle handle;
    // Set at the open of an ordinary file; the first flush cuts the file to length zero.
    bool truncate_pending = false;
    std::size_t capacity = file_buffer_size;  // 1 for a character device
    std::size_t fill = 0;
    std::array<char, file_buffer_size> buffer{};
    std::string normalised_name;  // ordinary files only
    std::string host_name;        // the file or device as the host names it, for failures
};

// What a file that exists already must be for an open by name to go on.
enum class ExistingFile : std::uint8_t {
    any,  // an ordinary file or a device
    // A regular file of the user running the program, with no other name: nobody else's file,
    // and no file of ours reached through a link someone else made, is written into.
    own_regular,
};

// The numbered channels 1 to 255 and the selection of the next print's target. Every failure
// raises its numbered run-time error.
class ChannelTable {
  public:
    static constexpr int lowest_number = 1;
    static constexpr int highest_number = 255;

    ChannelTable(platform::FileSystem& files, ScreenLines& screen);
    ChannelTable(const ChannelTable&) = delete;
    ChannelTable& operator=(const ChannelTable&) = delete;
    // Gives back handles still open, without flushing; the end sequence closes with
    // close_all_files first.
    ~ChannelTable();

    void open_for_output(std::string_view name, std::int16_t number,
                         ExistingFile existing = ExistingFile::any);
    // An ordinary file made new elsewhere, by whoever keeps it and its lock: `created` is the
    // creation's result, `host_name` names the file in failures. A failed creation raises what a
    // failed creation by name would, and the channel's writing is the same as for a file opened by
    // name.
    void open_created_file(const platform::OpenResult& created, std::string_view host_name,
                           std::int16_t number);
    // The selection lasts for the next print only.
    void select_output_channel(std::int16_t number);
    void print_text_line(std::string_view text);
    void print_integer_line(std::int16_t value);
    void close_all_files();

  private:
    enum class FlushMoment { print, close };

    // A channel for the number, once it is a free one of the table's.
    std::unique_ptr<FileChannel> new_channel(std::int16_t number);

    void open_file(FileChannel& channel, std::string_view name, ExistingFile existing);
    void refuse_unless_own_regular(platform::FileHandle handle, std::string_view host_path);
    void open_host_device(FileChannel& channel, std::string_view host_path);
    void put_bytes(FileChannel& channel, std::string_view bytes);
    void flush(FileChannel& channel, FlushMoment moment);
    [[noreturn]] void fail_flush(FileChannel& channel, platform::FileStatus status, bool fell_short,
                                 FlushMoment moment);
    void drop(FileChannel& channel);
    FileChannel* take_selection();

    platform::FileSystem& files_;
    ScreenLines& screen_;
    std::array<std::unique_ptr<FileChannel>, highest_number + 1> channels_;
    int selected_ = 0;  // 0 when none
};

}  // namespace host
