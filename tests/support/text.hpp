#pragma once

// Small text helpers the tests share: a screen row without its trailing blanks, a line without
// its surrounding white space, a run of numbered replies, and a whole file's bytes.

#include <fstream>
#include <iterator>
#include <string>

namespace test_support {

// Trailing blanks cut, as a screen row holds every column.
inline std::string trimmed(std::string text) {
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// Blanks and tabs cut from both ends, as a configuration line may indent them.
inline std::string stripped(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") + 1 - first);
}

// Replies prefix1 to prefix<count>, each ended by CR as a key press ends it.
inline std::string numbered(const std::string& prefix, int count) {
    std::string keys;
    for (int i = 1; i <= count; ++i)
        keys += prefix + std::to_string(i) + "\r";
    return keys;
}

// A whole file's bytes; empty when it cannot be read.
inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace test_support
