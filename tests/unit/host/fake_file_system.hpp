#pragma once

#include "console/run_time_error.hpp"
#include "host/file_channel.hpp"
#include "platform/file_system.hpp"

#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace host::testing {

enum class Call { open, create, lock, is_device, set_raw, truncate, write, close };

// Files in memory, a log of every call, and failures scripted per call.
class FakeFileSystem final : public platform::FileSystem {
  public:
    struct File {
        std::string bytes;
        bool character_device = false;
    };

    std::map<std::string, File, std::less<>> files;
    std::optional<std::string> directory = "/home/member";
    // Bytes the medium still takes; a write beyond it falls short without a failure.
    std::size_t room = std::numeric_limits<std::size_t>::max();
    std::vector<std::string> log;

    // The occurrence-th call of this kind (counted from 1) fails so.
    void fail(Call call, platform::FileFailure failure, int occurrence = 1) {
        faults_[{call, occurrence}] = failure;
    }
    std::size_t open_handles() const { return handles_.size(); }
    std::size_t count(std::string_view entry) const {
        return static_cast<std::size_t>(std::count(log.begin(), log.end(), entry));
    }

    platform::OpenResult open_existing_for_writing(std::string_view path) override {
        log.push_back("open " + std::string{path});
        if (const auto failure = fault(Call::open); failure != platform::FileFailure::none) {
            return {{}, failure};
        }
        if (files.find(path) == files.end()) return {{}, platform::FileFailure::not_found};
        return {hand_out(path), platform::FileFailure::none};
    }
    platform::OpenResult create_file(std::string_view path) override {
        log.push_back("create " + std::string{path});
        if (const auto failure = fault(Call::create); failure != platform::FileFailure::none) {
            return {{}, failure};
        }
        if (files.find(path) != files.end()) return {{}, platform::FileFailure::already_exists};
        files.emplace(std::string{path}, File{});
        return {hand_out(path), platform::FileFailure::none};
    }
    platform::FileFailure lock_file(platform::FileHandle) override {
        log.push_back("lock");
        return fault(Call::lock);
    }
    platform::DeviceAnswer is_character_device(platform::FileHandle handle) override {
        log.push_back("device?");
        if (const auto failure = fault(Call::is_device); failure != platform::FileFailure::none) {
            return {false, failure};
        }
        return {file_of(handle).character_device, platform::FileFailure::none};
    }
    platform::FileFailure set_raw_transfer(platform::FileHandle) override {
        log.push_back("raw");
        return fault(Call::set_raw);
    }
    platform::FileFailure truncate_file(platform::FileHandle handle) override {
        log.push_back("truncate");
        const auto failure = fault(Call::truncate);
        if (failure == platform::FileFailure::none) file_of(handle).bytes.clear();
        return failure;
    }
    platform::WriteResult write_block(platform::FileHandle handle,
                                      std::string_view bytes) override {
        log.push_back("write " + std::to_string(bytes.size()));
        if (const auto failure = fault(Call::write); failure != platform::FileFailure::none) {
            return {0, failure};
        }
        const std::size_t taken = std::min(room, bytes.size());
        room -= taken;
        auto& open = handles_.at(handle.id);
        auto& contents = files.at(open.path).bytes;
        if (contents.size() < open.position + taken) contents.resize(open.position + taken);
        contents.replace(open.position, taken, bytes.substr(0, taken));
        open.position += taken;
        return {taken, platform::FileFailure::none};
    }
    platform::FileFailure close_file(platform::FileHandle handle) override {
        log.push_back("close");
        handles_.erase(handle.id);
        return fault(Call::close);
    }
    std::optional<std::string> current_directory() override { return directory; }

  private:
    struct Open {
        std::string path;
        std::size_t position = 0;
    };

    platform::FileFailure fault(Call call) {
        const int occurrence = ++calls_[call];
        const auto found = faults_.find({call, occurrence});
        return found == faults_.end() ? platform::FileFailure::none : found->second;
    }
    platform::FileHandle hand_out(std::string_view path) {
        const int id = next_id_++;
        handles_[id] = Open{std::string{path}};
        return {id};
    }
    File& file_of(platform::FileHandle handle) { return files.at(handles_.at(handle.id).path); }

    std::map<int, Open> handles_;
    int next_id_ = 3;
    std::map<std::pair<Call, int>, platform::FileFailure> faults_;
    std::map<Call, int> calls_;
};

// The lines printed to the screen.
struct RecordedScreen final : ScreenLines {
    std::vector<std::string> lines;
    void print_text_line(std::string_view text) override { lines.emplace_back(text); }
};

// The number of the run-time error the action raises, 0 when it raises none.
template <typename Action>
int error_raised_by(Action&& action) {
    try {
        action();
    } catch (const console::RunTimeError& error) {
        return error.number;
    }
    return 0;
}

}  // namespace host::testing
