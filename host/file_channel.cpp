/*
 * Sends printed lines to numbered output channels, each a disk file, a character device or the
 * screen. An open call builds a channel and puts it in the table's slot only once the handle is
 * ready. A print takes the channel selected just before it, or the screen if there is none, and
 * its bytes go through the channel's buffer to flush. Closing all channels flushes, syncs and
 * closes them in number order. Failures turn into error numbers and end in report_fatal_error,
 * which does not return, so handles and slots are put in order before it is called.
 */
#include "host/file_channel.hpp"

#include "console/line_end.hpp"
#include "console/run_time_error.hpp"
#include "host/file_name_rules.hpp"
#include "host/file_refusal.hpp"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>

namespace host {

using console::ErrorNumber;
using console::kLineEnd;
using console::report_fatal_error;

namespace {

using platform::FileFailure;

// put_bytes leaves this byte out of what goes to a character device; ordinary files keep it.
constexpr char kEndOfFileMark = '\x1A';

// Keyboard and pipe are recognised only so that open_for_output can refuse them with their own
// error numbers instead of taking the name for a file.
enum class DeviceKind { keyboard, screen, host_device, pipe };

struct NamedDevice {
    // Four capital letters without the colon: find_named_device folds the typed name to capitals
    // before comparing.
    std::string_view name;
    DeviceKind kind;
    // Set only for host_device entries; the other kinds open nothing on the host.
    std::string_view host_path;
};

constexpr std::array<NamedDevice, 9> kNamedDevices{{
    {"KYBD", DeviceKind::keyboard, {}},
    {"SCRN", DeviceKind::screen, {}},
    {"CONS", DeviceKind::screen, {}},
    {"COM1", DeviceKind::host_device, "/dev/ttyS0"},
    {"COM2", DeviceKind::host_device, "/dev/ttyS1"},
    {"LPT1", DeviceKind::host_device, "/dev/lp0"},
    {"LPT2", DeviceKind::host_device, "/dev/lp1"},
    {"LPT3", DeviceKind::host_device, "/dev/lp2"},
    {"PIPE", DeviceKind::pipe, {}},
}};

// A device name is four letters and a colon; what follows the colon is the device's options,
// which none of these devices takes here.
const NamedDevice* find_named_device(std::string_view name) {
    // The length test comes first so that index 4 exists. "COM1" without a colon is therefore a
    // file name, while "com1:9600" is the device COM1 with its options ignored.
    if (name.size() < 5 || name[4] != ':') return nullptr;
    for (const auto& device : kNamedDevices) {
        bool same = true;
        for (std::size_t i = 0; i < 4 && same; ++i) {
            const char c = name[i];
            // Only ASCII a to z are folded, so the match does not depend on the locale.
            const char folded = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
            same = folded == device.name[i];
        }
        if (same) return &device;
    }
    return nullptr;
}

// A failure of the medium or device itself, never put to the user as a question.
std::optional<ErrorNumber> device_failure_number(FileFailure failure) {
    switch (failure) {
        case FileFailure::read_only_medium:
            return ErrorNumber::permission_denied;
        case FileFailure::no_medium:
            return ErrorNumber::disk_not_ready;
        case FileFailure::wrong_medium:
            return ErrorNumber::disk_media_error;
        case FileFailure::no_such_device:
            return ErrorNumber::device_unavailable;
        case FileFailure::device_error:
            return ErrorNumber::device_io_error;
        default:
            // No number here means that the answer depends on what was being done, and the caller
            // picks it.
            return std::nullopt;
    }
}

// Tells open_error_number whether the file was being opened or created, because a missing path is
// reported differently in the two cases.
enum class OpenStep { first_open, creation };

ErrorNumber open_error_number(FileFailure failure, OpenStep step) {
    // Device and medium failures mean the same at either step, so they are settled before the step
    // is looked at.
    if (const auto number = device_failure_number(failure)) return *number;
    switch (failure) {
        case FileFailure::locked:
            return ErrorNumber::permission_denied;
        case FileFailure::access_denied:
            return ErrorNumber::path_file_access_error;
        case FileFailure::not_found:
            return ErrorNumber::file_not_found;
        case FileFailure::path_not_found:
            return step == OpenStep::first_open ? ErrorNumber::path_not_found
                                                : ErrorNumber::too_many_files;
        default:  // no descriptor left, a full directory, anything else
            return ErrorNumber::too_many_files;
    }
}

// A failed flush or close. `fell_short`: the file system took fewer bytes than given.
ErrorNumber transfer_error_number(FileFailure failure, bool fell_short, ChannelKind kind) {
    const bool device = kind == ChannelKind::character_device;
    // A short write arrives with failure none, so it has to be caught here, before the failure is
    // looked up. For a file it counts as a full disk, for a device as an I/O error.
    if (fell_short || failure == FileFailure::no_space)
        return device ? ErrorNumber::device_io_error : ErrorNumber::disk_full;
    if (const auto number = device_failure_number(failure)) return *number;
    if (failure == FileFailure::locked) return ErrorNumber::permission_denied;
    return device ? ErrorNumber::device_io_error : ErrorNumber::path_file_access_error;
}

// A failure that the operating system reported, with its words kept for the people who run
// the program.
[[noreturn]] void raise_system_failure(ErrorNumber number, std::string_view file,
                                       int system_error) {
    // Without a system error code there are no system words to pass on, so the number is reported
    // alone and the file name is left out. This call does not return, so the next line runs only
    // for a nonzero code.
    if (system_error == 0) report_fatal_error(number);
    report_fatal_error(number, {std::string{file}, system_error, {}});
}

// A file the program will not write into, with the operator's words for why.
[[noreturn]] void refuse_as(std::string_view reason, std::string_view file) {
    report_fatal_error(ErrorNumber::permission_denied, {std::string{file}, 0, std::string{reason}});
}

// Closes an open handle without a check unless it is handed on.
class HandleGuard {
  public:
    // Takes charge of a handle that is already open. Create it right after the open succeeds, so
    // that a failure raised in a later step closes the handle as the stack unwinds.
    HandleGuard(platform::FileSystem& files, platform::FileHandle handle)
        : files_(files), handle_(handle) {}
    // A copy would close the same handle a second time.
    HandleGuard(const HandleGuard&) = delete;
    HandleGuard& operator=(const HandleGuard&) = delete;
    ~HandleGuard() {
        if (held_) files_.close_file(handle_);
    }
    // Call this last, once nothing more can fail: from here on the receiver must close the handle.
    platform::FileHandle release() {
        held_ = false;
        return handle_;
    }

  private:
    platform::FileSystem& files_;
    platform::FileHandle handle_;
    bool held_ = true;
};

}  // namespace

ChannelTable::ChannelTable(platform::FileSystem& files, ScreenLines& screen)
    : files_(files), screen_(screen) {}

// Closes the handles without flushing: bytes still buffered are lost and a pending cut is not
// made. close_all_files has to run first for the output to be kept. Screen channels hold no
// handle.
ChannelTable::~ChannelTable() {
    for (const auto& channel : channels_) {
        if (channel && channel->kind != ChannelKind::screen) files_.close_file(channel->handle);
    }
}

std::unique_ptr<FileChannel> ChannelTable::new_channel(std::int16_t number) {
    // -1 is refused like the other invalid numbers.
    if (number < lowest_number || number > highest_number)
        report_fatal_error(ErrorNumber::bad_file_name_or_number);
    // The range test above must come first, since the number indexes the table here. The new
    // channel is not stored yet; the caller does that when the open has succeeded.
    if (channels_[number]) report_fatal_error(ErrorNumber::file_already_open);
    std::unique_ptr<FileChannel> channel{new (std::nothrow) FileChannel};
    if (!channel) report_fatal_error(ErrorNumber::out_of_memory);
    channel->number = number;
    return channel;
}

// The checks run in a fixed order, which decides the error reported when several things are wrong:
// empty name, device name or file name, channel number, then a file that is already open.
void ChannelTable::open_for_output(std::string_view name, std::int16_t number,
                                   ExistingFile existing) {
    if (name.empty()) report_fatal_error(ErrorNumber::bad_file_name_or_number);
    const NamedDevice* device = find_named_device(name);
    FileName file;
    if (device == nullptr) file = normalise_file_name(name, files_);
    std::unique_ptr<FileChannel> channel = new_channel(number);
    if (device == nullptr) {
        // Compares normalised names, so two spellings that normalise alike count as one file. Only
        // channels of ordinary files are compared; two channels may share a device.
        for (const auto& other : channels_) {
            if (other && other->kind == ChannelKind::ordinary_file &&
                other->normalised_name == file.normalised) {
                report_fatal_error(ErrorNumber::file_already_open);
            }
        }
        channel->normalised_name = std::move(file.normalised);
        open_file(*channel, file.host_path, existing);
    } else {
        // The first two cases need no break because report_fatal_error does not return.
        switch (device->kind) {
            case DeviceKind::keyboard:
                report_fatal_error(ErrorNumber::bad_file_mode);
            case DeviceKind::pipe:
                report_fatal_error(ErrorNumber::device_unavailable);
            case DeviceKind::screen:
                channel->kind = ChannelKind::screen;
                break;
            case DeviceKind::host_device:
                open_host_device(*channel, device->host_path);
                break;
        }
    }
    // Stored last, so an open that fails leaves the number free for another try.
    channels_[number] = std::move(channel);
}

void ChannelTable::open_created_file(const platform::OpenResult& created,
                                     std::string_view host_name, std::int16_t number) {
    if (created.failure != FileFailure::none) {
        raise_system_failure(open_error_number(created.failure, OpenStep::creation), host_name,
                             created.system_error);
    }
    // Guarded before new_channel, which may refuse the number; the handle received from the caller
    // is then closed.
    HandleGuard guard{files_, created.handle};
    std::unique_ptr<FileChannel> channel = new_channel(number);
    channel->kind = ChannelKind::ordinary_file;
    channel->capacity = FileChannel::file_buffer_size;
    channel->host_name = host_name;
    // New and empty: there is nothing to cut.
    channel->handle = guard.release();
    channels_[number] = std::move(channel);
}

void ChannelTable::open_file(FileChannel& channel, std::string_view host_path,
                             ExistingFile existing) {
    channel.host_name = host_path;
    // One open that creates a missing file, so no other run or symbolic link can take the
    // name's place between a creation and the open of the file written.
    const platform::OpenResult opened = files_.open_or_create_for_writing(host_path);
    // Only a special file (a pipe with no reader, a device node) is there and cannot be opened so.
    if (existing == ExistingFile::own_regular && !opened.created &&
        opened.failure == FileFailure::no_such_device) {
        refuse_as(kNotRegularFile, host_path);
    }
    if (opened.failure != FileFailure::none) {
        // A failure after the file was created is reported as a creation failure: a missing path
        // then gives too_many_files, not path_not_found.
        const OpenStep step = opened.created ? OpenStep::creation : OpenStep::first_open;
        raise_system_failure(open_error_number(opened.failure, step), host_path,
                             opened.system_error);
    }
    HandleGuard guard{files_, opened.handle};
    // The check looks at the open handle, not at the path again, and comes before the lock and the
    // cut, so a refused file keeps its contents.
    if (existing == ExistingFile::own_regular) refuse_unless_own_regular(opened.handle, host_path);

    const platform::DeviceAnswer answer = files_.is_character_device(opened.handle);
    if (answer.failure != FileFailure::none) {
        raise_system_failure(open_error_number(answer.failure, OpenStep::first_open), host_path,
                             answer.system_error);
    }
    // A plain path can also lead to a character device. It is then treated like a named one: raw
    // transfer, no lock and no cut.
    if (answer.character_device) {
        const platform::FileStatus raw = files_.set_raw_transfer(opened.handle);
        if (raw.failure != FileFailure::none) {
            raise_system_failure(ErrorNumber::device_io_error, host_path, raw.system_error);
        }
        channel.kind = ChannelKind::character_device;
        // With room for one byte, put_bytes flushes before each further byte, so the device
        // receives its output in one-byte blocks.
        channel.capacity = 1;
    } else {
        // Two runs in one folder would otherwise cut and overwrite each other's file. The lock
        // is taken here, and nothing is cut before the first flush.
        const platform::FileStatus lock = files_.lock_file(opened.handle);
        if (lock.failure == FileFailure::locked) {
            report_fatal_error(
                ErrorNumber::permission_denied,
                {std::string{host_path}, lock.system_error, "another run is writing this file"});
        }
        // A file system without locks is accepted, and the file is then written unlocked.
        if (lock.failure != FileFailure::none && lock.failure != FileFailure::locks_unsupported) {
            raise_system_failure(open_error_number(lock.failure, OpenStep::first_open), host_path,
                                 lock.system_error);
        }
        channel.kind = ChannelKind::ordinary_file;
        channel.capacity = FileChannel::file_buffer_size;
        // flush makes the cut later, so the old contents survive if the program stops before the
        // first flush.
        channel.truncate_pending = true;
    }
    channel.handle = guard.release();
}

void ChannelTable::refuse_unless_own_regular(platform::FileHandle handle,
                                             std::string_view host_path) {
    const platform::FileFacts facts = files_.file_facts(handle);
    if (facts.failure != FileFailure::none) {
        raise_system_failure(open_error_number(facts.failure, OpenStep::first_open), host_path,
                             facts.system_error);
    }
    if (const std::optional<std::string> reason = refusal_of(facts)) refuse_as(*reason, host_path);
}

void ChannelTable::open_host_device(FileChannel& channel, std::string_view host_path) {
    channel.host_name = host_path;
    // Unlike open_file, this asks for an existing file, so that an absent port is reported as
    // unavailable and no plain file is made under its name.
    const platform::OpenResult opened = files_.open_existing_for_writing(host_path);
    if (opened.failure != FileFailure::none) {
        raise_system_failure(opened.failure == FileFailure::too_many_open
                                 ? ErrorNumber::too_many_files
                                 : ErrorNumber::device_unavailable,
                             host_path, opened.system_error);
    }
    HandleGuard guard{files_, opened.handle};
    const platform::FileStatus raw = files_.set_raw_transfer(opened.handle);
    if (raw.failure != FileFailure::none) {
        raise_system_failure(ErrorNumber::device_io_error, host_path, raw.system_error);
    }
    channel.kind = ChannelKind::character_device;
    channel.capacity = 1;
    channel.handle = guard.release();
}

void ChannelTable::select_output_channel(std::int16_t number) {
    // The range is tested before the slot is looked up, and the slot must hold an open channel.
    if (number < lowest_number || number > highest_number || !channels_[number]) {
        report_fatal_error(ErrorNumber::bad_file_name_or_number);
    }
    selected_ = number;
}

// A selection serves one print: it is cleared as it is read, so the next print goes to the screen
// unless a channel is selected again. Zero stands for no selection.
FileChannel* ChannelTable::take_selection() {
    const int number = selected_;
    selected_ = 0;
    return number == 0 ? nullptr : channels_[number].get();
}

void ChannelTable::print_text_line(std::string_view text) {
    FileChannel* channel = take_selection();
    if (channel == nullptr || channel->kind == ChannelKind::screen) {
        screen_.print_text_line(text);
        return;
    }
    put_bytes(*channel, text);
    put_bytes(*channel, kLineEnd);
    // Each print has reached a device when it returns; a file waits for its buffer to fill.
    if (channel->kind == ChannelKind::character_device) flush(*channel, FlushMoment::print);
}

void ChannelTable::print_integer_line(std::int16_t value) {
    // Sign position, digits, one blank: at most "-32768 ".
    std::array<char, 7> text{};
    std::size_t length = 0;
    text[length++] = value < 0 ? '-' : ' ';
    // Widened to int before the sign is changed, because 32768 does not fit in 16 bits.
    int magnitude = value < 0 ? -static_cast<int>(value) : value;
    std::array<char, 5> digits{};
    std::size_t count = 0;
    // Digits come out lowest first, and the loop runs at least once so that 0 gives one digit. For
    // -305 it stores 5, 0, 3; the loop below reads them backwards and the text is "-305 ". Zero
    // gives " 0 ".
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    while (count > 0)
        text[length++] = digits[--count];
    text[length++] = ' ';
    print_text_line({text.data(), length});
}

void ChannelTable::put_bytes(FileChannel& channel, std::string_view bytes) {
    if (channel.kind == ChannelKind::character_device) {
        for (const char c : bytes) {
            if (c == kEndOfFileMark) continue;
            // Flushing before the byte is stored leaves the last byte in the buffer;
            // print_text_line flushes that one at the end of the line.
            if (channel.fill == channel.capacity) flush(channel, FlushMoment::print);
            channel.buffer[channel.fill++] = c;
        }
        return;
    }
    // A full buffer is written only when one more byte arrives, so a block copy behaves as a
    // byte-by-byte one.
    while (!bytes.empty()) {
        if (channel.fill == channel.capacity) flush(channel, FlushMoment::print);
        // Takes what fits. With 10 places left in a buffer of 100 and 25 bytes to put, 10 are
        // copied, the next round flushes the full buffer, and the other 15 start it afresh. The
        // capacity must be above zero or the loop would not advance.
        const std::size_t count = std::min(channel.capacity - channel.fill, bytes.size());
        std::memcpy(channel.buffer.data() + channel.fill, bytes.data(), count);
        channel.fill += count;
        bytes.remove_prefix(count);
    }
}

void ChannelTable::flush(FileChannel& channel, FlushMoment moment) {
    // Comes before the test for an empty buffer, so a file that was opened and closed without a
    // print is still emptied. The flag is cleared first, so the cut is tried once per channel.
    if (channel.truncate_pending) {
        channel.truncate_pending = false;
        const platform::FileStatus cut = files_.truncate_file(channel.handle);
        if (cut.failure != FileFailure::none) {
            // The buffered bytes are given up with the failed cut, so a later flush does not write
            // them.
            channel.fill = 0;
            fail_flush(channel, cut, false, moment);
        }
    }
    if (channel.fill == 0) return;
    const std::size_t size = channel.fill;
    channel.fill = 0;  // on a failure the bytes are lost
    const platform::WriteResult result =
        files_.write_block(channel.handle, {channel.buffer.data(), size});
    // Both conditions are needed: a write can report no failure and still have taken fewer bytes
    // than given, which fail_flush is told as fell_short.
    if (result.failure == FileFailure::none && result.written == size) return;
    fail_flush(channel, {result.failure, result.system_error}, result.failure == FileFailure::none,
               moment);
}

void ChannelTable::fail_flush(FileChannel& channel, platform::FileStatus status, bool fell_short,
                              FlushMoment moment) {
    const ErrorNumber number = transfer_error_number(status.failure, fell_short, channel.kind);
    // Copied because drop destroys the channel that holds it.
    const std::string name = channel.host_name;
    // A channel that is being closed or has met a full disk is closed and its number freed. After
    // other failures during a print it stays open, with an empty buffer.
    if (moment == FlushMoment::close || fell_short || status.failure == FileFailure::no_space) {
        drop(channel);
    }
    raise_system_failure(number, name, status.system_error);
}

void ChannelTable::drop(FileChannel& channel) {
    // Copied first, since the channel is gone after the reset in the last line; callers must not
    // use their reference after this. The selection is cleared too, so that it does not name an
    // empty slot.
    const int number = channel.number;
    if (channel.kind != ChannelKind::screen) files_.close_file(channel.handle);
    if (selected_ == number) selected_ = 0;
    channels_[number].reset();
}

// Stops at the first failure and leaves the higher numbers open. The failed channel's slot is
// emptied before the failure is raised, so another call goes on with the rest.
void ChannelTable::close_all_files() {
    selected_ = 0;
    for (int number = lowest_number; number <= highest_number; ++number) {
        if (!channels_[number]) continue;
        FileChannel& channel = *channels_[number];
        // Kept because the channel is already destroyed when the close failure is turned into an
        // error number.
        const ChannelKind kind = channel.kind;
        if (kind == ChannelKind::screen) {
            channels_[number].reset();
            continue;
        }
        // A device needs no flush here, as print_text_line flushes it at the end of each line.
        if (kind == ChannelKind::ordinary_file) {
            flush(channel, FlushMoment::close);
            // A failure the medium reports late, at the write-back, counts as the flush's.
            const platform::FileStatus synced = files_.sync_file(channel.handle);
            if (synced.failure != FileFailure::none) {
                fail_flush(channel, synced, false, FlushMoment::close);
            }
        }
        // A failed close has released the handle all the same, so it is not closed again.
        const platform::FileStatus closed = files_.close_file(channel.handle);
        // Taken out before the reset, for the report below.
        const std::string name = std::move(channel.host_name);
        channels_[number].reset();
        if (closed.failure != FileFailure::none) {
            raise_system_failure(transfer_error_number(closed.failure, false, kind), name,
                                 closed.system_error);
        }
    }
}

}  // namespace host
