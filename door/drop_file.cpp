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

enum class Kind { door32_sys, door_sys, dorinfo_def };

struct NamedKind {
    Kind kind;
    int node = 0;  // a DORINFOn.DEF's n
};

bool all_digits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The n of DORINFOn.DEF, in the case given.
std::optional<int> dorinfo_node(std::string_view name, std::string_view prefix,
                                std::string_view suffix) {
    if (!name.starts_with(prefix) || !name.ends_with(suffix)) return std::nullopt;
    const std::string_view n =
        name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    // Nine digits at most, so the node is a number the program can hold.
    if (!all_digits(n) || n.size() > 9) return std::nullopt;
    return std::stoi(std::string(n));
}

std::optional<NamedKind> kind_by_name(const std::string& path) {
    const std::string name = upper_case(path.substr(path.find_last_of('/') + 1));
    if (name == "DOOR32.SYS") return NamedKind{Kind::door32_sys};
    if (name == "DOOR.SYS") return NamedKind{Kind::door_sys};
    if (const auto node = dorinfo_node(name, "DORINFO", ".DEF")) {
        return NamedKind{Kind::dorinfo_def, *node};
    }
    return std::nullopt;
}

// Line `line` (from 1) of the text, without its line end; empty when there is none.
std::string_view line_of(std::string_view text, int line) {
    for (int i = 1; i < line; ++i) {
        const auto end = text.find('\n');
        if (end == std::string_view::npos) return {};
        text.remove_prefix(end + 1);
    }
    text = text.substr(0, text.find('\n'));
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    return text;
}

// "COM1" or "COM1:", as DOOR.SYS (line 1) and DORINFOn.DEF (line 4) name the caller's port.
bool names_a_port(std::string_view line) {
    const std::string upper = upper_case(line);
    std::string_view rest(upper);
    if (!rest.starts_with("COM")) return false;
    rest.remove_prefix(3);
    if (rest.ends_with(':')) rest.remove_suffix(1);
    return all_digits(rest);
}

// A name that says nothing: the kind whose lines these look like. DOOR32.SYS has no port line,
// so it is what remains, and its reader says what is wrong with a file that is none of them.
NamedKind kind_by_content(std::string_view text) {
    if (names_a_port(line_of(text, 1))) return {Kind::door_sys};
    if (names_a_port(line_of(text, 4))) return {Kind::dorinfo_def};
    return {Kind::door32_sys};
}

// The DORINFOn.DEF among the names, lower case first. Several in one case are the files of
// several nodes: which one is this caller's only the board can say.
std::optional<std::string> dorinfo_among(const std::vector<std::string>& names,
                                         const std::string& folder) {
    std::vector<std::string> lower;
    std::vector<std::string> upper;
    for (const std::string& name : names) {
        if (dorinfo_node(name, "dorinfo", ".def")) lower.push_back(name);
        if (dorinfo_node(name, "DORINFO", ".DEF")) upper.push_back(name);
    }
    std::vector<std::string> found = lower.empty() ? upper : lower;
    if (found.empty()) return std::nullopt;
    if (found.size() > 1) {
        std::sort(found.begin(), found.end());
        throw DropFileError(folder + ": holds " + std::to_string(found.size()) +
                            " DORINFOn.DEF files (" + found[0] + ", " + found[1] +
                            "...); name the caller's");
    }
    return found.front();
}

// The drop file a folder holds, in the order of the kinds, each in lower case first.
std::string drop_file_among(const std::vector<platform::FolderEntry>& entries,
                            const std::string& path) {
    const std::string folder = path.back() == '/' ? path : path + "/";
    std::vector<std::string> names;
    for (const platform::FolderEntry& entry : entries)
        names.push_back(entry.name);
    for (const char* name : {"door32.sys", "DOOR32.SYS", "door.sys", "DOOR.SYS"}) {
        if (std::find(names.begin(), names.end(), name) != names.end()) return folder + name;
    }
    if (auto dorinfo = dorinfo_among(names, folder)) return folder + *dorinfo;
    throw DropFileError(path +
                        ": holds no drop file (door32.sys, door.sys or dorinfoN.def, in lower or "
                        "upper case)");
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
    // The largest drop file has 52 short lines.
    constexpr std::size_t kMostRead = 65536;
    try {
        return platform::read_file(file, kMostRead);
    } catch (const platform::ReadFailure& failure) {
        throw DropFileError(file + ": cannot be read: " + std::strerror(failure.system_error()));
    }
}

}  // namespace

DropFile parse_drop_file(std::string_view text, const std::string& path) {
    const NamedKind named = kind_by_name(path).value_or(kind_by_content(text));
    switch (named.kind) {
        case Kind::door_sys:
            return parse_door_sys(text, path);
        case Kind::dorinfo_def:
            return parse_dorinfo_def(text, path, named.node);
        case Kind::door32_sys:
            break;
    }
    return parse_door32_sys(text, path);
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
