#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "questionnaire/question_texts.hpp"
#include "store/application_name.hpp"

namespace review {

// A filed application as the group's listing shows it: what its name and its first lines tell.
struct ListedApplication {
    std::string file;  // the name in new/
    store::ApplicationName name;
    store::Ended ended;
    // Code page 437, as the applicant typed them; absent when the file ends before their line.
    std::optional<std::string> handle;
    std::optional<std::string> real_name;
    std::optional<questionnaire::Role> role;
};

// A file of new/ that is not listed, and why, in words for one line.
struct PassedOver {
    std::string file;
    std::string why;
    bool unreadable = false;  // an application that could not be read, not a stranger
};

struct StoreListing {
    std::vector<ListedApplication> applications;  // oldest first
    std::vector<PassedOver> passed_over;          // in name order
    // Applications still in tmp/: runs going on, or killed and not filed by a run since.
    std::size_t unfiled = 0;
};

// Reads the store in the folder; it writes nothing there and files nothing. Throws
// platform::ReadFailure when the folder or its new/ cannot be read.
StoreListing list_store(const std::string& folder);

// The path of a store's part: "applications" and "new" give "applications/new".
std::string store_path(const std::string& folder, const std::string& part);

}  // namespace review
