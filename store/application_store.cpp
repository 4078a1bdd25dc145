#include "store/application_store.hpp"

#include <cerrno>
#include <cstdio>
#include <utility>

#include "host/shown_text.hpp"
#include "platform/detached_command.hpp"
#include "platform/process_ids.hpp"
#include "platform/standard_error.hpp"
#include "platform/system_log.hpp"

namespace store {

namespace {

using platform::FileFailure;
using platform::FolderProblem;

// Names taken already in one second by one process and handle: only a clash with a file left
// by an earlier process of the same number comes near it.
constexpr int kMostSequences = 100;

// The clocks a process's start and a file's time are read from differ by a tick or two.
constexpr std::int64_t kClockSlack = 1'000'000'000;  // nanoseconds

// Whether the process named in a file in tmp/ may be its writer still: it lives, and it began
// before the file was last written. One that began after has only been given the number of a
// writer that has ended.
bool may_be_writing(std::int64_t process, std::optional<std::int64_t> file_written) {
    if (!platform::process_exists(process)) return false;
    const std::optional<std::int64_t> began = platform::process_began(process);
    return !began || !file_written || *began <= *file_written + kClockSlack;
}

std::string octal_mode(std::uint32_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode));
    return text;
}

std::string refusal_line(const platform::FolderRefused& refusal) {
    std::string why;
    switch (refusal.problem) {
        case FolderProblem::symbolic_link:
            why = "it is a symbolic link";
            break;
        case FolderProblem::not_a_folder:
            why = "it is not a folder";
            break;
        case FolderProblem::other_owner:
            why = "it belongs to uid " + std::to_string(refusal.owner) + ", not to uid " +
                  std::to_string(refusal.user) + " that runs the program";
            break;
        case FolderProblem::open_to_others:
            why = "group or others can write in it (mode " + octal_mode(refusal.mode) + ")";
            break;
        case FolderProblem::open_above:
            why = "the folder " + refusal.other + " above it ";
            if (refusal.owner != 0 && refusal.owner != refusal.user) {
                why += "belongs to uid " + std::to_string(refusal.owner);
            } else {
                why += "can be written by group or others, with no sticky bit (mode " +
                       octal_mode(refusal.mode) + ")";
            }
            break;
        case FolderProblem::other_file_system:
            why = "it is on another file system than " + refusal.other;
            break;
        case FolderProblem::moved:
            why = "it was moved while it was checked";
            break;
        case FolderProblem::unusable:
            why =
                "it cannot be made or opened: " + platform::system_error_text(refusal.system_error);
            break;
    }
    return refusal.path + ": not used as the application store: " + why;
}

ApplicationStore::Folders open_folders(const std::string& folder) {
    using platform::Sharing;
    try {
        const platform::PrivateFolder store = platform::PrivateFolder::open(folder);
        ApplicationStore::Folders folders{
            store.inner("tmp"), store.inner("new", Sharing::group_of_outer), store.reading_group()};
        // A file is filed by renaming it, which cannot cross file systems.
        folders.filed.check_file_system(folders.tmp);
        // The group's readers move what they have seen here; the door only makes it for them.
        store.inner("cur", Sharing::group_of_outer).check_file_system(folders.tmp);
        return folders;
    } catch (const platform::FolderRefused& refusal) {
        throw StoreRefused(refusal_line(refusal));
    }
}

}  // namespace

ApplicationStore::ApplicationStore(const std::string& folder, Run run,
                                   std::optional<std::string> deliver,
                                   host::OperatorLines& operator_lines)
    : ApplicationStore(open_folders(folder), run, std::move(deliver), operator_lines) {}

ApplicationStore::ApplicationStore(Folders folders, Run run, std::optional<std::string> deliver,
                                   host::OperatorLines& operator_lines)
    : tmp_(std::move(folders.tmp)),
      new_(std::move(folders.filed)),
      reading_group_(folders.reading_group),
      run_(run),
      deliver_(std::move(deliver)),
      operator_lines_(operator_lines) {
    file_abandoned();
}

void ApplicationStore::file_abandoned() {
    for (const std::string& writing : tmp_.names()) {
        const auto parsed = parse_application_name(writing);
        if (!parsed) continue;
        // A run that lives may have made its file and not yet locked it; once its process is
        // gone, the lock says whether anything else still has the file open.
        if (may_be_writing(parsed->name.process, tmp_.modified(writing))) continue;
        std::optional<platform::LockedFile> held = tmp_.lock_if_free(writing);
        if (!held) continue;
        // A name with an ending is a run's that could not file it: it ended so, not killed.
        // Left in tmp/ when it cannot be moved, for a later run, and the operator told.
        move_to_new(writing, *held, parsed->name, parsed->ended.value_or(Ended{RunEnding::killed}));
    }
}

ApplicationStore::Created ApplicationStore::create(std::string_view handle_answer) {
    name_ = {run_.began, run_.node, run_.process, reduced_handle(handle_answer), 0};
    Created result;
    for (int sequence = 0; sequence <= kMostSequences; ++sequence) {
        name_.sequence = sequence;
        writing_ = writing_name(name_);
        result.path = tmp_.path() + "/" + writing_;
        platform::CreatedFile created = tmp_.create_locked(writing_);
        if (created.failure == FileFailure::already_exists) continue;
        if (created.failure != FileFailure::none) {
            result.opened = {{}, created.failure, created.system_error, true};
            return result;
        }
        file_ = std::move(created.file);
        result.opened = file_->writer();
        result.opened.created = true;
        return result;
    }
    result.opened = {{}, FileFailure::already_exists, EEXIST, true};
    return result;
}

void ApplicationStore::file(Ended ended) {
    if (filed_ || !file_) return;
    filed_ = true;
    // Whatever the channel left unsynced is on the medium before the name says it is filed. A
    // file that cannot be is still filed: what is on the medium is all there is.
    if (const platform::FileStatus synced = file_->sync_data();
        synced.failure != FileFailure::none) {
        tell_failure(tmp_.path() + "/" + writing_ + ": cannot be put on the medium", synced);
    }
    move_to_new(writing_, *file_, name_, ended);
    file_.reset();
}

void ApplicationStore::tell_failure(const std::string& what,
                                    const platform::FileStatus& status) const {
    operator_lines_.tell(what + ": " + platform::system_error_text(status.system_error));
}

ApplicationStore::Moved ApplicationStore::move_ended(const std::string& writing,
                                                     const platform::PrivateFolder& to,
                                                     ApplicationName name, Ended ended) const {
    Moved moved;
    for (int bump = 0; bump <= kMostSequences; ++bump) {
        moved.name = filed_name(name, ended);
        moved.status = tmp_.move(writing, to, moved.name);
        if (moved.status.failure != FileFailure::already_exists) break;
        ++name.sequence;
    }
    return moved;
}

void ApplicationStore::move_to_new(const std::string& writing, const platform::LockedFile& file,
                                   ApplicationName name, Ended ended) {
    if (reading_group_) {
        // Still in tmp/, where nobody else looks: the file is never in new/ unreadable to the
        // group, nor readable before its bytes are all there.
        if (const platform::FileStatus shared = file.share_with_group(*reading_group_);
            shared.failure != FileFailure::none) {
            tell_failure(tmp_.path() + "/" + writing + ": cannot be given to the store's group",
                         shared);
        }
    }
    // Opened while tmp/, which only this user can change, still holds it: the group may write
    // in new/, and the command must get this file whatever is put there under its name.
    platform::Descriptor input;
    if (deliver_) input = tmp_.open_for_reading(writing);
    const Moved filed = move_ended(writing, new_, name, ended);
    if (filed.status.failure != FileFailure::none) {
        keep_ending(writing, name, ended, filed.status);
        return;
    }
    // The rename itself is on the medium only once the folder is.
    if (const platform::FileStatus synced = new_.sync(); synced.failure != FileFailure::none) {
        tell_failure(new_.path() + ": the filing of " + filed.name + " cannot be put on the medium",
                     synced);
    }
    // One line per call for the board's log, whatever the caller left.
    operator_lines_.note(new_.path() + "/" + filed.name + ": filed");
    deliver(filed.name, std::move(input));
}

void ApplicationStore::keep_ending(const std::string& writing, ApplicationName name, Ended ended,
                                   const platform::FileStatus& why) const {
    std::string line = tmp_.path() + "/" + writing + ": cannot be filed into " + new_.path() +
                       ": " + platform::system_error_text(why.system_error);
    // A name in tmp/ that already keeps the ending needs nothing more.
    if (const auto parsed = parse_application_name(writing); parsed && parsed->ended) {
        operator_lines_.tell(line + "; left for the next run to file");
        return;
    }
    // A rename inside tmp/, which holds a few names only, finds room in the folder where new/
    // may have none; it keeps the ending for whichever run files the file.
    const Moved kept = move_ended(writing, tmp_, name, ended);
    if (kept.status.failure == FileFailure::none) {
        // Once on the medium the ending survives a power loss too; without, the file is there
        // under one name or the other.
        tmp_.sync();
        line += "; kept as " + kept.name + " in " + tmp_.path() + " for the next run to file";
    } else {
        line += "; left for the next run, which files it as killed";
    }
    operator_lines_.tell(line);
}

void ApplicationStore::deliver(const std::string& filed, platform::Descriptor input) const {
    if (!deliver_) return;
    const std::string log_name = "deliver of " + filed + ": `" + host::shown_text(*deliver_) + "`";
    if (!input) {
        platform::SystemLog log;
        log.write_line(log_name + " not started: the application cannot be read");
        return;
    }
    platform::DetachedCommand command;
    command.command = *deliver_;
    command.input = input.get();
    // The name holds letters, digits, '-', '_' and '.' only: nothing the caller typed reaches
    // the command but that.
    command.environment = {{"ALDORAN_APPLICATION", new_.absolute_path() + "/" + filed}};
    command.log_name = log_name;
    command.shown = host::shown_text;
    platform::start_detached(command);
}

}  // namespace store
