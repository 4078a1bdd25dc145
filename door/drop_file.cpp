#include "door/drop_file.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "door/caller_socket_check.hpp"
#include "door/drop_file_kinds.hpp"
#include "door/drop_file_lines.hpp"
#include "platform/file_reading.hpp"

namespace door {

namespace {

// The largest drop file has 52 short lines: anything longer is not one, and a device or a file
// that goes on for ever is not read to its end.
constexpr std::size_t kLongestDropFile = 65536;

struct NamedKind {
    const DropFileKind* kind;
    int node_in_name = 0;
};

std::optional<NamedKind> kind_by_name(const std::string& path) {
    const std::string name = upper_case(path.substr(path.find_last_of('/') + 1));
    for (const DropFileKind* kind : kDropFileKinds) {
        if (const auto node = kind->named(name)) return NamedKind{kind, *node};
    }
    return std::nullopt;
}

// A name that says nothing: the kind whose lines these look like, else the one that has no look
// of its own.
NamedKind kind_by_content(std::string_view text) {
    const DropFileKind* fallback = nullptr;
    for (const DropFileKind* kind : kDropFileKinds) {
        if (kind->looks_like == nullptr) {
            fallback = kind;
        } else if (kind->looks_like(text)) {
            return {kind};
        }
    }
    return {fallback};
}

std::string lower_case(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

// The file of this kind among the names, written all in lower case first, then all in upper.
// Several in one case are the files of several nodes: which one is this caller's only the board
// can say.
std::optional<std::string> kind_among(const DropFileKind& kind,
                                      const std::vector<std::string>& names,
                                      const std::string& folder) {
    for (const auto in_case : {lower_case, upper_case}) {
        std::vector<std::string> found;
        for (const std::string& name : names) {
            if (name == in_case(name) && kind.named(upper_case(name))) found.push_back(name);
        }
        if (found.size() > 1) {
            std::sort(found.begin(), found.end());
            throw DropFileError(folder + ": holds " + std::to_string(found.size()) + " " +
                                std::string(kind.name) + " files (" + found[0] + ", " + found[1] +
                                "...); name the caller's");
        }
        if (!found.empty()) return found.front();
    }
    return std::nullopt;
}

// The drop file a folder holds, in the order of the kinds.
std::string drop_file_among(const std::vector<platform::FolderEntry>& entries,
                            const std::string& path) {
    const std::string folder = path.back() == '/' ? path : path + "/";
    std::vector<std::string> names;
    for (const platform::FolderEntry& entry : entries)
        names.push_back(entry.name);
    for (const DropFileKind* kind : kDropFileKinds) {
        if (auto name = kind_among(*kind, names, folder)) return folder + *name;
    }
    std::string kinds;
    for (std::size_t i = 0; i < kDropFileKinds.size(); ++i) {
        if (i > 0) kinds += i + 1 == kDropFileKinds.size() ? " or " : ", ";
        kinds += kDropFileKinds[i]->searched_name;
    }
    throw DropFileError(path + ": holds no drop file (" + kinds + ", in lower or upper case)");
}

// The file `path` names: itself, or the drop file in it when it is a folder.
std::string drop_file_at(const std::string& path) {
    try {
        return drop_file_among(platform::read_folder(path), path);
    } catch (const platform::ReadFailure& failure) {
        // Not a folder, or nothing there: the file's own read says which.
        if (failure.system_error() == ENOTDIR || failure.system_error() == ENOENT) return path;
        throw DropFileError(path +
                            ": cannot be searched: " + std::strerror(failure.system_error()));
    }
}

std::string read_text(const std::string& file) {
    std::string text;
    try {
        // One byte more than a drop file may have tells a longer one from one that ends there.
        text = platform::read_file(file, kLongestDropFile + 1);
    } catch (const platform::ReadFailure& failure) {
        throw DropFileError(file + ": cannot be read: " + std::strerror(failure.system_error()));
    }
    if (text.size() > kLongestDropFile) {
        throw DropFileError(file + ": too long; a drop file has at most " +
                            std::to_string(kLongestDropFile) + " bytes");
    }
    return text;
}

}  // namespace

DropFile parse_drop_file(std::string_view text, const std::string& path) {
    const NamedKind named = kind_by_name(path).value_or(kind_by_content(text));
    return named.kind->read(text, path, named.node_in_name);
}

DropFile read_drop_file(const std::string& path) {
    const std::string file = drop_file_at(path);
    DropFile drop = parse_drop_file(read_text(file), file);
    if (drop.link == DropFile::Link::inherited_socket) {
        if (const auto problem = not_a_caller_connection(drop.socket)) {
            throw DropFileError(file + ", line " + std::to_string(kDoor32SocketLine) +
                                ": descriptor " + std::to_string(drop.socket) + " " + *problem);
        }
    }
    return drop;
}

}  // namespace door
