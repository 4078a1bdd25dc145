/*
 * Maps run-time error numbers to message texts by a linear search of a constant table, usable at
 * compile time too.
 */
#pragma once

#include <array>
#include <string_view>
#include <utility>

namespace host {

namespace detail {

// The size must match the entries: a larger one would add pairs of 0 and an empty text, and
// error_message(0) would then return that empty text.
constexpr std::array<std::pair<int, std::string_view>, 24> kMessages{{
    {5, "Illegal function call"},
    {6, "Overflow"},
    {7, "Out of memory"},
    {13, "Type mismatch"},
    {14, "Out of string space"},
    {24, "Device timeout"},
    {25, "Device fault"},
    {27, "Out of paper"},
    {52, "Bad file name or number"},
    {53, "File not found"},
    {54, "Bad file mode"},
    {55, "File already open"},
    {57, "Device I/O error"},
    {61, "Disk full"},
    {62, "Input past end of file"},
    {64, "Bad file name"},
    {67, "Too many files"},
    {68, "Device unavailable"},
    {70, "Permission denied"},
    {71, "Disk not ready"},
    {72, "Disk-media error"},
    {75, "Path/File access error"},
    {76, "Path not found"},
    {255, "Unprintable error"},
}};

}  // namespace detail

// The message text of a run-time error number; "Unprintable error" for a number without one.
constexpr std::string_view error_message(int number) {
    for (const auto& [n, text] : detail::kMessages) {
        if (n == number) return text;
    }
    // Reached by numbers not in the table, so the result is never empty.
    return "Unprintable error";
}

}  // namespace host
