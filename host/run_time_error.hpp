#pragma once

// The three ways a run ends early or on purpose. Each is thrown where it happens and caught by
// the entry point, which writes what is due and runs the end sequence.

namespace host {

// A numbered run-time error (1..255), raised at the point of failure.
struct RunTimeError {
    int number;
};

// The dialogue's end statement.
struct EndStatement {};

// The break key read by the line editor.
struct BreakKey {};

[[noreturn]] inline void report_fatal_error(int number) {
    throw RunTimeError{number};
}
[[noreturn]] inline void end_program() {
    throw EndStatement{};
}
[[noreturn]] inline void end_by_break() {
    throw BreakKey{};
}

}  // namespace host
