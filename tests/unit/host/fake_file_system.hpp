/*
 * Stands in for the operating system's files in the channel tests. Each file call is logged first,
 * then checked against the scripted failures, and only then acts on the files in memory, so a
 * refused call leaves a log entry but no other trace. Handles map to a path and a write position,
 * and the bytes belong to the path, so they remain after the close. Helpers at the end record
 * printed lines and turn a raised run-time error into a value.
 */
#pragma once

#include "console/run_time_error.hpp"
#include "host/file_channel.hpp"
#include "platform/file_system.hpp"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace host::testing {

// Names the kinds of call that can be made to fail. Opening and creating are separate, though one
// open_or_create_for_writing call may count as both.
enum class Call { open, create, lock, is_device, facts, set_raw, truncate, write, sync, close };

// Files in memory, a log of every call, and failures scripted per call.
class FakeFileSystem final : public platform::FileSystem {
  public:
    struct File {
        std::string bytes;
        bool character_device = false;
        platform::FileFacts facts;  // regular, ours and of one name unless a test says otherwise
    };

    // Keys are compared exactly, so "ALD.APP" and "ald.app" are two files here. std::less<> lets a
    // string_view be looked up without building a string.
    std::map<std::string, File, std::less<>> files;
    platform::DirectoryAnswer directory{"/home/member"};
    // Bytes the medium still takes; a write beyond it falls short without a failure.
    std::size_t room = std::numeric_limits<std::size_t>::max();
    // Holds entries such as "open ALD.APP" or "write 512" in call order. Asking for the current
    // directory leaves no entry.
    std::vector<std::string> log;

    // The occurrence-th call of this kind (counted from 1) fails so, with the system's error
    // number given.
    void fail(Call call, platform::FileFailure failure, int occurrence = 1, int system_error = 0) {
        // The count runs from the creation of this object, not from this call. After two writes, a
        // failure set for occurrence 1 no longer fires, and 3 is the next write.
        faults_[{call, occurrence}] = {failure, system_error};
    }
    std::size_t open_handles() const { return handles_.size(); }
    // Compares whole entries, so "write 1" does not count "write 100".
    std::size_t count(std::string_view entry) const {
        return static_cast<std::size_t>(std::count(log.begin(), log.end(), entry));
    }

    platform::OpenResult open_existing_for_writing(std::string_view path) override {
        log.push_back("open " + std::string{path});
        if (const auto f = fault(Call::open); f.failure != platform::FileFailure::none) {
            return {{}, f.failure, f.system_error};
        }
        if (files.find(path) == files.end()) return {{}, platform::FileFailure::not_found, ENOENT};
        return {hand_out(path)};
    }
    // Logs "open", and "create" after it when the file is missing.
    platform::OpenResult open_or_create_for_writing(std::string_view path) override {
        log.push_back("open " + std::string{path});
        if (const auto f = fault(Call::open); f.failure != platform::FileFailure::none) {
            return {{}, f.failure, f.system_error};
        }
        if (files.find(path) != files.end()) return {hand_out(path)};
        log.push_back("create " + std::string{path});
        // Checked before the file is added, so a failed creation leaves no empty file behind. The
        // true in the result marks that creating was tried.
        if (const auto f = fault(Call::create); f.failure != platform::FileFailure::none) {
            return {{}, f.failure, f.system_error, true};
        }
        files.emplace(std::string{path}, File{});
        return {hand_out(path), platform::FileFailure::none, 0, true};
    }
    platform::FileStatus lock_file(platform::FileHandle) override {
        log.push_back("lock");
        return fault(Call::lock);
    }
    platform::DeviceAnswer is_character_device(platform::FileHandle handle) override {
        log.push_back("device?");
        if (const auto f = fault(Call::is_device); f.failure != platform::FileFailure::none) {
            return {false, f.failure, f.system_error};
        }
        return {file_of(handle).character_device};
    }
    platform::FileFacts file_facts(platform::FileHandle handle) override {
        log.push_back("facts?");
        if (const auto f = fault(Call::facts); f.failure != platform::FileFailure::none) {
            platform::FileFacts failed;
            failed.failure = f.failure;
            failed.system_error = f.system_error;
            return failed;
        }
        return file_of(handle).facts;
    }
    platform::FileStatus set_raw_transfer(platform::FileHandle) override {
        log.push_back("raw");
        return fault(Call::set_raw);
    }
    platform::FileStatus truncate_file(platform::FileHandle handle) override {
        log.push_back("truncate");
        const auto f = fault(Call::truncate);
        // The bytes go only when the call succeeds. Positions of open handles stay as they are.
        if (f.failure == platform::FileFailure::none) file_of(handle).bytes.clear();
        return f;
    }
    platform::WriteResult write_block(platform::FileHandle handle,
                                      std::string_view bytes) override {
        log.push_back("write " + std::to_string(bytes.size()));
        if (const auto f = fault(Call::write); f.failure != platform::FileFailure::none) {
            return {0, f.failure, f.system_error};
        }
        // With room for 100 bytes, a write of 512 takes 100 and reports no failure. The caller has
        // to notice the short count itself, and later writes take nothing.
        const std::size_t taken = std::min(room, bytes.size());
        room -= taken;
        auto& open = handles_.at(handle.id);
        auto& contents = files.at(open.path).bytes;
        // Growing the file first keeps the position within it, as string::replace throws when it
        // starts past the end. Bytes behind the written part stay, so a longer old file keeps its
        // tail unless it was truncated.
        if (contents.size() < open.position + taken) contents.resize(open.position + taken);
        contents.replace(open.position, taken, bytes.substr(0, taken));
        open.position += taken;
        return {taken};
    }
    platform::FileStatus sync_file(platform::FileHandle) override {
        log.push_back("sync");
        return fault(Call::sync);
    }
    platform::FileStatus close_file(platform::FileHandle handle) override {
        log.push_back("close");
        // The handle is gone even when the close is scripted to fail, so open_handles() counts it
        // as released.
        handles_.erase(handle.id);
        return fault(Call::close);
    }
    platform::DirectoryAnswer current_directory() override { return directory; }

  private:
    struct Open {
        std::string path;
        std::size_t position = 0;
    };

    // Looking up a failure also advances the count for that kind, so an operation must call this
    // exactly once for each attempt.
    platform::FileStatus fault(Call call) {
        const int occurrence = ++calls_[call];
        const auto found = faults_.find({call, occurrence});
        return found == faults_.end() ? platform::FileStatus{} : found->second;
    }
    platform::FileHandle hand_out(std::string_view path) {
        // Numbers are not used twice, so a handle kept after its close finds no entry and at()
        // throws. They start above 0 to 2, the standard streams on POSIX systems.
        const int id = next_id_++;
        handles_[id] = Open{std::string{path}};
        return {id};
    }
    File& file_of(platform::FileHandle handle) { return files.at(handles_.at(handle.id).path); }

    std::map<int, Open> handles_;
    int next_id_ = 3;
    std::map<std::pair<Call, int>, platform::FileStatus> faults_;
    std::map<Call, int> calls_;
};

// The lines printed to the screen.
struct RecordedScreen final : ScreenLines {
    std::vector<std::string> lines;
    // Stores a copy, since the view may not outlive the call.
    void print_text_line(std::string_view text) override { lines.emplace_back(text); }
};

// The run-time error the action raises, nullopt when it raises none.
template <typename Action>
std::optional<console::RunTimeError> error_of(Action&& action) {
    try {
        action();
    } catch (const console::RunTimeError& error) {
        // Returns a copy, so the number and detail can be checked later. Exceptions of other types
        // pass through and fail the test.
        return error;
    }
    return std::nullopt;
}

// The number of the run-time error the action raises, 0 when it raises none.
template <typename Action>
int error_raised_by(Action&& action) {
    try {
        action();
    } catch (const console::RunTimeError& error) {
        // Fits checks that need only the number. Where the file or reason matters, error_of()
        // keeps the whole error.
        return error.number;
    }
    return 0;
}

}  // namespace host::testing
