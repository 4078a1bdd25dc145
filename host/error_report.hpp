#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/signal_events.hpp"

// The texts of run-time error reports and of the program's own failures, including the bytes
// the crash handlers write. When they are written is program_end's part.

namespace host {

// Where the failing statement stands: the part of the program it is in, and its place there.
struct StatementAddress {
    std::uint16_t segment = 0;
    std::uint16_t offset = 0;
};

// The line of a fatal run-time error's report, without the line ends around it: the message,
// the module and the address.
std::string error_report_line(int number, StatementAddress address);

// A failure of the program's own machinery: a line end, "run-time error " and the code, a line
// end, the dash text, a line end.
std::string low_level_failure_report(std::string_view code, std::string_view text);

// What the crash handlers write for the low-level failures that a crash can be recognised as.
platform::CrashReports crash_reports();

// A failure while the program starts: a line end and the message alone.
std::string start_up_failure_report(std::string_view message);

}  // namespace host
