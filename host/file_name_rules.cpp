/*
 * Turns a typed name into two spellings: an upper-cased full one for comparison and a host path
 * with the case kept. Components are taken left to right onto a stack, so ".." removes the typed
 * component before it, or, when there is none, the end of the current directory. The full spelling
 * is built from what is left of both, the host path from the climbs and the typed components
 * alone. A broken rule throws, so a caller gets a complete result or none. The order of the checks
 * decides which error a name with several faults raises.
 */
#include "host/file_name_rules.hpp"

#include "console/run_time_error.hpp"

#include <algorithm>
#include <vector>

namespace host {

using console::ErrorNumber;
using console::report_fatal_error;

namespace {

// Drive, colon and path; the current directory is not counted (see count_limited_length).
constexpr std::size_t kMaximumNameLength = 129;
// A component's name part before a ninth character turns it into the extension.
constexpr std::size_t kNamePartLength = 8;

// The one drive stands for the file system of the current directory.
constexpr char kOnlyDrive = 'C';

bool is_separator(char c) {
    return c == '\\' || c == '/';
}

// Works on a to z by value, so the locale plays no part, and bytes above 0x7F in a directory name
// pass unchanged.
char fold(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Takes an unsigned byte so that values from 0x80 up compare as large numbers, not negative ones.
// "*" and "?" are not refused here; the last component is tested for them after the walk.
bool is_refused_byte(unsigned char b) {
    if (b < 0x20 || b >= 0x7F) return true;
    for (const char refused : std::string_view{"\"+,:;<=>[]|"}) {
        if (b == static_cast<unsigned char>(refused)) return true;
    }
    return false;
}

struct Component {
    char separator;  // the one typed before it; 0 for the first of a relative name
    std::string text;
};

// A component's text with the extension rule applied, case kept.
std::string apply_extension_rule(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 1);
    // Set by a typed dot and by an inserted one alike. "longfilename" becomes "longfile.name",
    // while "longfilename.txt" is refused, since its typed dot would be the second. The
    // extension's length is not limited here.
    bool has_dot = false;
    std::size_t name_part = 0;
    for (const char c : text) {
        if (c == '.') {
            if (has_dot) report_fatal_error(ErrorNumber::bad_file_name);
            has_dot = true;
        } else if (!has_dot) {
            if (name_part == kNamePartLength) {
                out += '.';
                has_dot = true;
            } else {
                ++name_part;
            }
        }
        out += c;
    }
    return out;
}

// Empty stretches are skipped, so "/" gives no parts, which the caller takes as the root. The
// parts are folded because they go into the normalised name only, never into the host path.
std::vector<std::string> split_directory(std::string_view directory) {
    std::vector<std::string> parts;
    std::size_t position = 0;
    while (position < directory.size()) {
        // find answers npos for the last part; the minimum turns that into the end of the text.
        const std::size_t end = std::min(directory.find('/', position), directory.size());
        if (end > position) {
            std::string part{directory.substr(position, end - position)};
            for (char& c : part)
                c = fold(c);
            parts.push_back(std::move(part));
        }
        position = end + 1;
    }
    return parts;
}

// The length the limit applies to: drive, colon, and what was typed after normalisation, with a
// separator in front of a relative name. A deep current directory must not refuse "ALD.APP".
std::size_t count_limited_length(bool absolute, std::size_t climbs,
                                 const std::vector<Component>& path) {
    std::size_t length = 2;
    if (absolute) {
        if (path.empty()) length += 1;
    } else {
        // One for the separator after the colon, three for each "../". With one climb, "log" and
        // "longfile.name" count 2 + 1 + 3 + 3 + 1 + 13 = 23, the length of
        // "C:/../log/longfile.name".
        length += 1 + 3 * climbs;
    }
    for (std::size_t i = 0; i < path.size(); ++i) {
        // The first component of a relative name adds no separator, as the one after the colon is
        // counted above.
        length += path[i].text.size() + ((absolute || i > 0) ? 1 : 0);
    }
    return length;
}

}  // namespace

FileName normalise_file_name(std::string_view name, platform::FileSystem& files) {
    char drive = kOnlyDrive;
    std::string_view rest = name;
    // "C:NAME" without a separator after the colon stays relative to the current directory. A
    // colon further on is left in the name and refused with the other bytes.
    if (name.size() >= 2 && name[1] == ':') {
        drive = fold(name[0]);
        rest = name.substr(2);
    }
    if (drive != kOnlyDrive) report_fatal_error(ErrorNumber::device_unavailable);

    const bool absolute = !rest.empty() && is_separator(rest.front());
    std::vector<std::string> directory;
    // An absolute name never asks for the current directory, so it still works when that directory
    // has been removed.
    if (!absolute) {
        const platform::DirectoryAnswer current = files.current_directory();
        if (current.failure != platform::FileFailure::none) {
            // A removed current directory is a missing directory on the way.
            report_fatal_error(current.failure == platform::FileFailure::path_not_found
                                   ? ErrorNumber::path_not_found
                                   : ErrorNumber::device_unavailable,
                               {std::string{name}, current.system_error, {}});
        }
        directory = split_directory(current.path);
    }

    // Only what follows the drive is tested, as the drive's own colon would be refused. The
    // directory has been read by now, so its failure is raised ahead of a bad byte.
    for (const char c : rest) {
        if (is_refused_byte(static_cast<unsigned char>(c)))
            report_fatal_error(ErrorNumber::bad_file_name);
    }

    std::vector<Component> path;
    std::size_t climbs = 0;  // ".." components that climbed out of the typed part
    std::size_t position = absolute ? 1 : 0;
    char separator = absolute ? rest.front() : '\0';
    for (;;) {
        const std::size_t end = rest.find_first_of("\\/", position);
        // With no further separator the length is far too large, and substr cuts it to what
        // remains.
        const std::string_view text = rest.substr(position, end - position);
        if (text == ".") {
            // dropped
        } else if (text == "..") {
            if (!path.empty()) {
                path.pop_back();
            } else if (!absolute && !directory.empty()) {
                // The climb is recorded twice: the part leaves the full name, and the count later
                // puts "../" into the host path. At the root nothing is left to remove and the
                // name is refused.
                directory.pop_back();
                ++climbs;
            } else {
                report_fatal_error(ErrorNumber::bad_file_name);
            }
        } else if (text.starts_with("..")) {
            report_fatal_error(ErrorNumber::bad_file_name);
        } else {
            // An empty stretch, from a doubled or trailing separator, lands here too and becomes a
            // component without text, so "A\" gives the host path "A/".
            path.push_back({separator, apply_extension_rule(text)});
        }
        if (end == std::string_view::npos) break;
        separator = rest[end];
        position = end + 1;
    }

    if (!path.empty() && path.back().text.find_first_of("*?") != std::string::npos) {
        report_fatal_error(ErrorNumber::bad_file_name);
    }
    if (count_limited_length(absolute, climbs, path) > kMaximumNameLength) {
        report_fatal_error(ErrorNumber::bad_file_name);
    }

    // In "/srv/data", "..\log\longfilename" gives the normalised "C:/SRV\LOG\LONGFILE.NAME" and
    // the host path "../log/longfile.name". Typed separators stay in the first; the second has "/"
    // throughout.
    FileName result;
    result.normalised = {drive, ':'};
    for (const auto& part : directory)
        result.normalised += '/' + part;
    for (const auto& part : path) {
        result.normalised += part.separator != '\0' ? part.separator : '/';
        for (const char c : part.text)
            result.normalised += fold(c);
    }
    // Only drive and colon so far means that the name stands for the root, which needs its
    // separator.
    if (result.normalised.size() == 2) result.normalised += absolute ? rest.front() : '/';

    if (absolute) {
        for (const auto& part : path)
            result.host_path += '/' + part.text;
        if (path.empty()) result.host_path = "/";
    } else {
        for (std::size_t i = 0; i < climbs; ++i)
            result.host_path += "../";
        for (const auto& part : path)
            result.host_path += part.text + '/';
        // Each piece above ends in "/", so the last one is cut: a lone ".." gives "..". A name
        // that leaves nothing, such as ".", means the current directory itself.
        if (!result.host_path.empty()) result.host_path.pop_back();
        if (result.host_path.empty()) result.host_path = ".";
    }
    return result;
}

}  // namespace host
