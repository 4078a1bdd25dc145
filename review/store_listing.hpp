#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_reading.hpp"
#include "questionnaire/question_texts.hpp"
#include "store/application_name.hpp"

// A store's applications as the group's listing sees them: new/ and cur/ read, each file's
// name and first lines taken in, the seen mark, the filters, and the files passed over.

namespace review {

// A filed application as the group's listing shows it: what its name and its first lines tell.
struct ListedApplication {
    std::string file;  // the name in new/ or cur/, Maildir's info and all
    std::string path;  // the store's path as given, the folder and the name
    store::ApplicationName name;
    store::Ended ended;
    bool seen = false;
    // Code page 437, as the applicant typed them; absent when the file ends before their line.
    std::optional<std::string> handle;
    std::optional<std::string> real_name;
    std::optional<questionnaire::Role> role;

    bool complete() const { return ended.how == store::RunEnding::complete; }
};

// A file of new/ or cur/ that is not listed, and why, in words for one line.
struct PassedOver {
    std::string path;
    std::string why;
    bool unreadable = false;  // an application that could not be read, not a stranger
};

struct StoreListing {
    std::vector<ListedApplication> applications;  // oldest first
    std::vector<PassedOver> passed_over;          // in name order, new/ before cur/
    // Filed applications whose file this reader could not read: passed over, yet their names
    // still tell the count how they ended and whether they were seen.
    struct Unread {
        std::size_t applications = 0;
        std::size_t unseen = 0;
        std::size_t complete = 0;
    } unread;
    // Applications still in tmp/: runs going on, or killed and not filed by a run since.
    // Absent when tmp/ cannot be read (it is the owner's alone), and the system's error then.
    std::optional<std::size_t> unfiled;
    int unfiled_error = 0;
};

// What the listing reads the store through; the file system's own, or a test's that changes
// the store between the listing's steps.
class StoreReading {
  public:
    virtual ~StoreReading() = default;
    virtual std::vector<platform::FolderEntry> read_folder(const std::string& path) = 0;
    virtual std::string read_file(const std::string& path, std::size_t at_most) = 0;
    virtual bool is_present(const std::string& path) = 0;
};

// Reads the store in the folder; it writes nothing there and files nothing. Throws
// platform::ReadFailure when the folder or its new/ cannot be read, or a cur/ that is there.
// A file that leaves the store while it is read is left out: it is no longer there to list.
StoreListing list_store(const std::string& folder);
StoreListing list_store(const std::string& folder, StoreReading& reading);

// Which of the store's applications a listing shows.
struct ListingFilter {
    bool unseen_only = false;
    bool complete_only = false;
};
std::vector<ListedApplication> chosen(const StoreListing& listing, ListingFilter filter);

// The store a folder argument names: the folder itself, or, for a store's new/ or cur/ given
// instead (a mail reader's view of it), the folder that holds it.
std::string store_of_folder(const std::string& folder);

// The path of a store's part: "applications" and "new" give "applications/new".
std::string store_path(const std::string& folder, const std::string& part);

}  // namespace review
