#pragma once

#include <array>
#include <string_view>
#include <utility>

#include "console/run_time_error.hpp"

// The message text of each run-time error number, in one table beside the numbers. Where and
// how a report is written is host/'s part.

namespace console {

namespace detail {

// The size must equal the number of rows: a row too many does not compile, but one too few leaves
// a zero ErrorNumber with an empty text at the end.
constexpr std::array<std::pair<ErrorNumber, std::string_view>, 24> kMessages{{
    {ErrorNumber::illegal_function_call, "Illegal function call"},
    {ErrorNumber::overflow, "Overflow"},
    {ErrorNumber::out_of_memory, "Out of memory"},
    {ErrorNumber::type_mismatch, "Type mismatch"},
    {ErrorNumber::out_of_string_space, "Out of string space"},
    {ErrorNumber::device_timeout, "Device timeout"},
    {ErrorNumber::device_fault, "Device fault"},
    {ErrorNumber::out_of_paper, "Out of paper"},
    {ErrorNumber::bad_file_name_or_number, "Bad file name or number"},
    {ErrorNumber::file_not_found, "File not found"},
    {ErrorNumber::bad_file_mode, "Bad file mode"},
    {ErrorNumber::file_already_open, "File already open"},
    {ErrorNumber::device_io_error, "Device I/O error"},
    {ErrorNumber::disk_full, "Disk full"},
    {ErrorNumber::input_past_end_of_file, "Input past end of file"},
    {ErrorNumber::bad_file_name, "Bad file name"},
    {ErrorNumber::too_many_files, "Too many files"},
    {ErrorNumber::device_unavailable, "Device unavailable"},
    {ErrorNumber::permission_denied, "Permission denied"},
    {ErrorNumber::disk_not_ready, "Disk not ready"},
    {ErrorNumber::disk_media_error, "Disk-media error"},
    {ErrorNumber::path_file_access_error, "Path/File access error"},
    {ErrorNumber::path_not_found, "Path not found"},
    {ErrorNumber::unprintable_error, "Unprintable error"},
}};

}  // namespace detail

// The message text of a run-time error number; "Unprintable error" for a number without one.
constexpr std::string_view error_message(int number) {
    for (const auto& [n, text] : detail::kMessages) {
        if (number_of(n) == number) return text;
    }
    return "Unprintable error";
}

// Goes through the number, so an enumerator without a row gets the fallback too.
constexpr std::string_view error_message(ErrorNumber number) {
    return error_message(number_of(number));
}

}  // namespace console
