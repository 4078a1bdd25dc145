#include "store/seen_mark.hpp"

#include <cerrno>
#include <utility>

#include "platform/file_moves.hpp"
#include "platform/file_reading.hpp"
#include "platform/private_folder.hpp"
#include "platform/standard_error.hpp"
#include "store/application_name.hpp"

namespace store {

namespace {

constexpr std::string_view kFiledPart = "new";
constexpr std::string_view kSeenPart = "cur";

// Besides what cannot be read: a seen name already taken, and a store that cannot take the
// rename.
bool is_missing_or_refused(int error) {
    return platform::is_missing_or_refused(error) || error == EEXIST || error == EROFS ||
           error == EXDEV;
}

[[noreturn]] void fail(const std::string& path, int error) {
    throw MarkFailure(path + ": " + platform::system_error_text(error),
                      is_missing_or_refused(error));
}

// "a/b/c" -> {"a/b", "c"}; "c" -> {".", "c"}; "/c" -> {"/", "c"}
std::pair<std::string, std::string> split_last(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// cur/ as the door makes it, when the store is this user's; anyone else's is left as it is.
void make_seen_part(const std::string& store_folder) {
    try {
        platform::PrivateFolder::open(store_folder)
            .inner(std::string(kSeenPart), platform::Sharing::group_of_outer);
    } catch (const platform::FolderRefused&) {
        // The move names what is missing.
    }
}

}  // namespace

std::string mark_seen(const std::string& path) {
    const auto [folder, name] = split_last(path);
    const StoredName stored = split_stored_name(name);
    const auto parsed = parse_application_name(stored.filed);
    if (!parsed || !parsed->ended) {
        throw MarkFailure(path + ": not the name of a filed application", true);
    }
    const auto [store_folder, part] = split_last(folder);
    if (part != kFiledPart && part != kSeenPart) {
        throw MarkFailure(path + ": not in a store's new/ or cur/", true);
    }
    try {
        platform::require_present(path);
    } catch (const platform::ReadFailure& failure) {
        fail(path, failure.system_error());
    }
    if (part == kSeenPart && stored.seen()) return path;
    const std::string seen_folder =
        (store_folder == "/" ? "" : store_folder) + "/" + std::string(kSeenPart);
    if (!platform::is_folder(seen_folder)) make_seen_part(store_folder);
    const std::string marked = seen_folder + "/" + name_with_flag(stored, kSeenFlag);
    const platform::FileStatus moved = platform::move_without_replacing(path, marked);
    if (moved.failure != platform::FileFailure::none) {
        throw MarkFailure(path + ": cannot be moved to " + marked + ": " +
                              platform::system_error_text(moved.system_error),
                          is_missing_or_refused(moved.system_error));
    }
    return marked;
}

}  // namespace store
