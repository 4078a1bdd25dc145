#include "review/store_listing.hpp"

#include <algorithm>
#include <tuple>

#include "platform/file_reading.hpp"
#include "platform/standard_error.hpp"
#include "review/application_lines.hpp"

namespace review {

namespace {

constexpr std::size_t kMostListed = 64 * 1024;

ListedApplication listed(const std::string& file, const store::ApplicationName& name,
                         store::Ended ended, const ApplicationLines& read) {
    ListedApplication entry{file, name, ended, std::nullopt, std::nullopt, read.role()};
    if (const auto handle = read.line(questionnaire::kHandleLine))
        entry.handle = std::string(*handle);
    if (const auto real_name = read.line(questionnaire::kRealNameLine))
        entry.real_name = std::string(*real_name);
    return entry;
}

std::size_t unfiled_in(const std::string& folder) {
    std::vector<platform::FolderEntry> entries;
    try {
        entries = platform::read_folder(store_path(folder, "tmp"));
    } catch (const platform::ReadFailure&) {
        // A store that has never had a run, or one whose tmp/ this reader may not see: the
        // listing of what was filed stands without the count.
        return 0;
    }
    return static_cast<std::size_t>(
        std::count_if(entries.begin(), entries.end(), [](const platform::FolderEntry& entry) {
            return entry.regular_file && store::parse_application_name(entry.name).has_value();
        }));
}

}  // namespace

std::string store_path(const std::string& folder, const std::string& part) {
    if (!folder.empty() && folder.back() == '/') return folder + part;
    return folder + "/" + part;
}

StoreListing list_store(const std::string& folder) {
    const std::string filed = store_path(folder, "new");
    std::vector<platform::FolderEntry> entries;
    try {
        entries = platform::read_folder(filed);
    } catch (const platform::ReadFailure&) {
        // Name the store itself when it is the store that is missing.
        platform::read_folder(folder);
        throw;
    }
    // A filed name begins with its run's start, fixed in width: in the names' order the oldest
    // come first, and runs that began in the same second stay in one order.
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.name < b.name; });
    StoreListing listing;
    for (const platform::FolderEntry& entry : entries) {
        const auto parsed = store::parse_application_name(entry.name);
        if (!parsed || !parsed->ended) {
            listing.passed_over.push_back({entry.name, "not the name of a filed application"});
            continue;
        }
        if (!entry.regular_file) {
            listing.passed_over.push_back({entry.name, "not a regular file"});
            continue;
        }
        try {
            // The listing needs the first ten lines; what follows may be as long as it likes.
            const std::string bytes =
                platform::read_file(store_path(filed, entry.name), kMostListed);
            listing.applications.push_back(
                listed(entry.name, parsed->name, *parsed->ended, split_application(bytes)));
        } catch (const platform::ReadFailure& failure) {
            listing.passed_over.push_back(
                {entry.name,
                 "cannot be read: " + platform::system_error_text(failure.system_error()), true});
        }
    }
    listing.unfiled = unfiled_in(folder);
    return listing;
}

}  // namespace review
