/*
 * Reads a DOOR32.SYS drop file into a DropFile. read_door32 finds the file, loads a bounded amount
 * of it and hands the text to parse_door32, which checks the fields by line number and does not
 * touch the system. The descriptor is tested last, once the text has proved well formed. Failures
 * are thrown as DropFileError with the path, and for a bad field its line too.
 */
#include "questionnaire/door32.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/socket.hpp"
#include "questionnaire/shown_text.hpp"

namespace questionnaire {

namespace {

// The lines this program reads; the ones between (speed, board, caller's names, security level)
// are the board's business.
constexpr int kCommType = 1;
constexpr int kHandle = 2;
constexpr int kMinutesLeft = 9;
constexpr int kEmulation = 10;
// Also the number of lines that lines_of() keeps, so it must stay the highest of these line
// numbers.
constexpr int kNode = 11;

std::string_view trimmed(std::string_view s) {
    const auto first = s.find_first_not_of(" \t");
    // Without this, text of blanks alone would make substr() start past the end and throw.
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// The whole trimmed text must be digits that fit an int: " 38 " gives 38, while "38x", "+5", "-1",
// an empty line and a number too large give nothing.
std::optional<int> whole_number(std::string_view text) {
    const std::string_view t = trimmed(text);
    int value = 0;
    const auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), value);
    if (t.empty() || error != std::errc{} || end != t.data() + t.size() || value < 0) {
        return std::nullopt;
    }
    return value;
}

// The views point into text, which must outlive them. A last line without a line feed counts, a
// final line feed adds no empty line, and empty lines in between keep their place, as the
// numbering depends on it.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty() && lines.size() < kNode) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);  // written on DOS
        lines.push_back(line);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    }
    return lines;
}

}  // namespace

DropFile parse_door32(std::string_view text, const std::string& path) {
    const std::vector<std::string_view> lines = lines_of(text);
    // Builds the error without throwing it; the throw stands at each use.
    auto fail = [&](int line, const std::string& problem) {
        return DropFileError(path + ", line " + std::to_string(line) + ": " + problem);
    };
    auto number = [&](int line, const char* what) {
        // Tested before lines[line - 1] is touched, so a short file is reported and not read past
        // its end.
        if (static_cast<int>(lines.size()) < line) {
            throw fail(line, "missing; a DOOR32.SYS file has 11 lines");
        }
        const auto value = whole_number(lines[line - 1]);
        if (!value) {
            throw fail(line, std::string(what) + " must be a whole number, not \"" +
                                 shown_text(trimmed(lines[line - 1])) + "\"");
        }
        return *value;
    };

    DropFile drop;
    const int comm = number(kCommType, "the comm type");
    if (comm == 1) throw fail(kCommType, "comm type 1 (serial) is not supported; use 0 or 2");
    if (comm != 0 && comm != 2) {
        throw fail(kCommType,
                   "comm type must be 0 (local) or 2 (telnet), not " + std::to_string(comm));
    }
    drop.link = comm == 2 ? DropFile::Link::telnet : DropFile::Link::local;
    if (drop.link == DropFile::Link::telnet) drop.socket = number(kHandle, "the socket handle");
    drop.minutes_left = number(kMinutesLeft, "the minutes left");
    drop.emulation = number(kEmulation, "the emulation");
    drop.node = number(kNode, "the node number");
    return drop;
}

DropFile read_door32(const std::string& path) {
    std::string file = path;
    struct stat st {};
    // When stat fails the path is kept as given, and fopen below reports the reason.
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        // Linux boards write the name in lower case; DOS-born ones in upper case.
        const std::string folder = path.back() == '/' ? path : path + "/";
        file = folder + "door32.sys";
        // Lower case wins when both exist. When neither does, the name stays door32.sys and the
        // failure message shows that one.
        if (stat(file.c_str(), &st) != 0 && stat((folder + "DOOR32.SYS").c_str(), &st) == 0) {
            file = folder + "DOOR32.SYS";
        }
    }
    std::FILE* stream = std::fopen(file.c_str(), "rb");
    if (stream == nullptr) throw DropFileError(file + ": cannot be read: " + std::strerror(errno));
    std::string text;
    char buffer[4096];
    // Eleven short lines; a larger file is not a drop file, and this stops a device from
    // being read for ever.
    while (text.size() < 65536) {
        const std::size_t got = std::fread(buffer, 1, sizeof buffer, stream);
        if (got == 0) break;
        text.append(buffer, got);
    }
    const bool failed = std::ferror(stream) != 0;
    // Saved before fclose, which may change errno.
    const int error = errno;
    std::fclose(stream);
    if (failed) throw DropFileError(file + ": cannot be read: " + std::strerror(error));

    DropFile drop = parse_door32(text, file);
    // A number can be well formed and still name no open socket in this process, so it is tested
    // before the DropFile is handed on.
    if (drop.link == DropFile::Link::telnet && !platform::is_stream_socket(drop.socket)) {
        throw DropFileError(file + ", line 2: descriptor " + std::to_string(drop.socket) +
                            " is not an open socket");
    }
    return drop;
}

}  // namespace questionnaire
