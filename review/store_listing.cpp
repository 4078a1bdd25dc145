#include "review/store_listing.hpp"

#include <algorithm>
#include <cerrno>
#include <set>

#include "platform/standard_error.hpp"
#include "review/application_lines.hpp"

namespace review {

namespace {

constexpr std::size_t kMostListed = 64 * 1024;
constexpr std::string_view kFiledPart = "new";
constexpr std::string_view kSeenPart = "cur";

class FileSystemReading : public StoreReading {
  public:
    std::vector<platform::FolderEntry> read_folder(const std::string& path) override {
        return platform::read_folder(path);
    }
    std::string read_file(const std::string& path, std::size_t at_most) override {
        return platform::read_file(path, at_most);
    }
    bool is_present(const std::string& path) override {
        try {
            platform::require_present(path);
            return true;
        } catch (const platform::ReadFailure&) {
            return false;
        }
    }
};

ListedApplication listed(const std::string& file, const std::string& path,
                         const store::ParsedName& parsed, bool seen, const ApplicationLines& read) {
    ListedApplication entry{file, path,         parsed.name,  *parsed.ended,
                            seen, std::nullopt, std::nullopt, read.role()};
    if (const auto handle = read.line(questionnaire::kHandleLine))
        entry.handle = std::string(*handle);
    if (const auto real_name = read.line(questionnaire::kRealNameLine))
        entry.real_name = std::string(*real_name);
    return entry;
}

// The applications of one of the store's folders, in the names' order.
void list_part(const std::string& part_path, const std::vector<platform::FolderEntry>& found,
               StoreReading& reading, StoreListing& listing) {
    std::vector<platform::FolderEntry> entries = found;
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.name < b.name; });
    for (const platform::FolderEntry& entry : entries) {
        const std::string path = store_path(part_path, entry.name);
        const store::StoredName stored = store::split_stored_name(entry.name);
        const auto parsed = store::parse_application_name(stored.filed);
        if (!parsed || !parsed->ended) {
            listing.passed_over.push_back({path, "not the name of a filed application"});
            continue;
        }
        if (!entry.regular_file) {
            listing.passed_over.push_back({path, "not a regular file"});
            continue;
        }
        try {
            // The listing needs the first ten lines; what follows may be as long as it likes.
            const std::string bytes = reading.read_file(path, kMostListed);
            listing.applications.push_back(
                listed(entry.name, path, *parsed, stored.seen(), split_application(bytes)));
        } catch (const platform::ReadFailure& failure) {
            // Moved away since the folder was read (by a reader, or a deliver command): it is
            // listed where it went, if that is cur/, or not at all.
            if (failure.system_error() == ENOENT) continue;
            listing.passed_over.push_back(
                {path, "cannot be read: " + platform::system_error_text(failure.system_error()),
                 true});
            ++listing.unread.applications;
            if (!stored.seen()) ++listing.unread.unseen;
            if (parsed->ended->how == store::RunEnding::complete) ++listing.unread.complete;
        }
    }
}

void count_unfiled(const std::string& folder, StoreReading& reading, StoreListing& listing) {
    std::vector<platform::FolderEntry> entries;
    try {
        entries = reading.read_folder(store_path(folder, "tmp"));
    } catch (const platform::ReadFailure& failure) {
        // A store no run has used yet has no tmp/: nothing is being written. One whose tmp/
        // this reader may not see (it is the owner's alone) leaves the count unknown.
        if (failure.system_error() == ENOENT) {
            listing.unfiled = 0;
        } else {
            listing.unfiled_error = failure.system_error();
        }
        return;
    }
    listing.unfiled = static_cast<std::size_t>(
        std::count_if(entries.begin(), entries.end(), [](const platform::FolderEntry& entry) {
            return entry.regular_file && store::parse_application_name(entry.name).has_value();
        }));
}

std::string trimmed(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

}  // namespace

std::vector<ListedApplication> chosen(const StoreListing& listing, ListingFilter filter) {
    std::vector<ListedApplication> shown;
    for (const ListedApplication& entry : listing.applications) {
        if (filter.unseen_only && entry.seen) continue;
        if (filter.complete_only && !entry.complete()) continue;
        shown.push_back(entry);
    }
    return shown;
}

std::string store_path(const std::string& folder, const std::string& part) {
    if (!folder.empty() && folder.back() == '/') return folder + part;
    return folder + "/" + part;
}

std::string store_of_folder(const std::string& folder) {
    if (platform::is_folder(store_path(folder, std::string(kFiledPart)))) return folder;
    const std::string path = trimmed(folder);
    const std::size_t slash = path.rfind('/');
    const std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
    if (last != kFiledPart && last != kSeenPart) return folder;
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

StoreListing list_store(const std::string& folder) {
    FileSystemReading reading;
    return list_store(folder, reading);
}

StoreListing list_store(const std::string& folder, StoreReading& reading) {
    const std::string filed = store_path(folder, std::string(kFiledPart));
    const std::string seen = store_path(folder, std::string(kSeenPart));
    std::vector<platform::FolderEntry> entries;
    try {
        entries = reading.read_folder(filed);
    } catch (const platform::ReadFailure&) {
        // Name the store itself when it is the store that is missing.
        reading.read_folder(folder);
        throw;
    }
    StoreListing listing;
    list_part(filed, entries, reading, listing);
    // Read after new/, so that a file moved from there meanwhile is found here.
    std::vector<platform::FolderEntry> seen_entries;
    try {
        seen_entries = reading.read_folder(seen);
    } catch (const platform::ReadFailure& failure) {
        // A store whose readers have never marked anything may have no cur/.
        if (failure.system_error() != ENOENT) throw;
    }
    const std::size_t first_seen = listing.applications.size();
    list_part(seen, seen_entries, reading, listing);
    // A file listed in new/ and then in cur/ under its name moved between the two reads, if it
    // has left new/ since: cur/ is where it is.
    std::set<std::string> in_cur;
    for (std::size_t i = first_seen; i < listing.applications.size(); ++i)
        in_cur.insert(store::split_stored_name(listing.applications[i].file).filed);
    const auto moved =
        std::remove_if(listing.applications.begin(), listing.applications.begin() + first_seen,
                       [&](const ListedApplication& entry) {
                           return in_cur.contains(store::split_stored_name(entry.file).filed) &&
                                  !reading.is_present(entry.path);
                       });
    listing.applications.erase(moved, listing.applications.begin() + first_seen);
    // A filed name begins with its run's start, fixed in width: in the names' order the oldest
    // come first, and runs that began in the same second stay in one order.
    std::stable_sort(listing.applications.begin(), listing.applications.end(),
                     [](const ListedApplication& a, const ListedApplication& b) {
                         return store::split_stored_name(a.file).filed <
                                store::split_stored_name(b.file).filed;
                     });
    count_unfiled(folder, reading, listing);
    return listing;
}

}  // namespace review
