#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "host/operator_lines.hpp"
#include "platform/file_system.hpp"
#include "platform/private_folder.hpp"
#include "store/application_name.hpp"

// The application store, as Maildir delivers mail: each run's file made new in tmp/ and held
// locked, filed into new/ under a name that keeps how the run ended, what killed runs left
// filed by the next one, and the deliver command handed each filing. Reading the store is
// review/'s part.

namespace store {

// A store the program will not use: the one line for the operator.
class StoreRefused : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Where a door's applications go, as Maildir delivers mail: each run writes a file of its own,
// made new in tmp/ and held locked while the run lives, and renamed into new/ under a name that
// tells how the run ended once it is over. Nothing is ever replaced or deleted. The group's
// readers move what they have seen to cur/. When the store lets its group read, so does each
// filed application, and new/ and cur/ with it; tmp/ stays the owner's.
class ApplicationStore {
  public:
    // Who is writing: the run's start, its node and its process.
    struct Run {
        std::int64_t began = 0;  // seconds since 1970-01-01 00:00 UTC
        int node = 0;
        std::int64_t process = 0;
    };

    // Opens the store at `folder` with its tmp/, new/ and cur/ (each made with mode 0700 when
    // missing) and checks them, then files what runs killed outright left in tmp/. Throws
    // StoreRefused. What goes wrong later (a file that cannot be filed, or not be put on the
    // medium) is told to `operator_lines`.
    ApplicationStore(const std::string& folder, Run run, std::optional<std::string> deliver,
                     host::OperatorLines& operator_lines);

    struct Created {
        platform::OpenResult opened;  // for the channel to write through
        std::string path;             // names the file in failures
    };
    // The run's application file, made new in tmp/ under the applicant's handle.
    Created create(std::string_view handle_answer);

    // Files the run's application, if it made one, as having ended so: on the medium, renamed
    // into new/, new/ itself on the medium, then handed to the deliver command. Only the first
    // call counts. One that cannot be renamed stays in tmp/ for a later run to file, under a
    // name that keeps its ending.
    void file(Ended ended);

    struct Folders {
        platform::PrivateFolder tmp;
        platform::PrivateFolder filed;  // new/
        std::optional<std::uint32_t> reading_group;
    };

  private:
    ApplicationStore(Folders folders, Run run, std::optional<std::string> deliver,
                     host::OperatorLines& operator_lines);

    struct Moved {
        platform::FileStatus status;
        std::string name;  // the name it was given, or the last one tried
    };

    void file_abandoned();
    // Renames `writing` from tmp/ into `to` under its filed name, bumping the sequence while
    // the name is taken.
    Moved move_ended(const std::string& writing, const platform::PrivateFolder& to,
                     ApplicationName name, Ended ended) const;
    void move_to_new(const std::string& writing, const platform::LockedFile& file,
                     ApplicationName name, Ended ended);
    // A file that could not be filed keeps its ending in its name in tmp/.
    void keep_ending(const std::string& writing, ApplicationName name, Ended ended,
                     const platform::FileStatus& why) const;
    // One line for the operator when a file operation failed.
    void tell_failure(const std::string& what, const platform::FileStatus& status) const;
    void deliver(const std::string& filed, platform::Descriptor input) const;

    platform::PrivateFolder tmp_;
    platform::PrivateFolder new_;
    std::optional<std::uint32_t> reading_group_;
    Run run_;
    std::optional<std::string> deliver_;
    host::OperatorLines& operator_lines_;
    // This run's file while it writes it.
    std::optional<platform::LockedFile> file_;
    ApplicationName name_;
    std::string writing_;
    bool filed_ = false;
};

}  // namespace store
