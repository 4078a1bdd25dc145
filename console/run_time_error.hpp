#pragma once

// The numbered run-time errors, and the three ways a run ends early or on purpose. Each is thrown
// where it happens and caught by the entry point, which writes what is due and runs the end
// sequence.

#include <optional>
#include <string>
#include <utility>

namespace console {

// Every run-time error number the program raises or shows.
enum class ErrorNumber : int {
    illegal_function_call = 5,
    overflow = 6,
    out_of_memory = 7,
    type_mismatch = 13,
    out_of_string_space = 14,
    device_timeout = 24,
    device_fault = 25,
    out_of_paper = 27,
    bad_file_name_or_number = 52,
    file_not_found = 53,
    bad_file_mode = 54,
    file_already_open = 55,
    device_io_error = 57,
    disk_full = 61,
    input_past_end_of_file = 62,
    bad_file_name = 64,
    too_many_files = 67,
    device_unavailable = 68,
    permission_denied = 70,
    disk_not_ready = 71,
    disk_media_error = 72,
    path_file_access_error = 75,
    path_not_found = 76,
    unprintable_error = 255,
};

constexpr int number_of(ErrorNumber number) {
    return static_cast<int>(number);
}

// What the operating system said when a run-time error came from it: the file and the system's
// own error number, or the program's own words where the refusal is its own. Not part of the
// report on the screen; the people who run the program get it.
struct SystemDetail {
    std::string file;
    int system_error = 0;
    std::string reason;  // said instead of the system's words when set
};

// A numbered run-time error (1..255), raised at the point of failure.
struct RunTimeError {
    int number;
    std::optional<SystemDetail> detail = std::nullopt;
};

// The dialogue's end statement.
struct EndStatement {};

// The break key read by the line editor.
struct BreakKey {};

[[noreturn]] inline void report_fatal_error(ErrorNumber number) {
    throw RunTimeError{number_of(number)};
}
[[noreturn]] inline void report_fatal_error(ErrorNumber number, SystemDetail detail) {
    throw RunTimeError{number_of(number), std::move(detail)};
}
[[noreturn]] inline void end_program() {
    throw EndStatement{};
}
[[noreturn]] inline void end_by_break() {
    throw BreakKey{};
}

}  // namespace console
