/*
 * Builds the texts of failure reports as strings and leaves writing them to the caller. Fatal
 * run-time errors get a single line with module and address, while low-level and start-up failures
 * carry their own line ends.
 */
#include "host/error_report.hpp"

#include <cstdio>

#include "console/error_messages.hpp"
#include "console/line_end.hpp"

namespace host {

using console::ErrorNumber;
using console::kLineEnd;
using console::report_fatal_error;

namespace {

// The program's main module, in its eight-character field.
constexpr std::string_view kModuleField = "ALDO    ";

}  // namespace

std::string error_report_line(int number, StatementAddress address) {
    // Exactly full: four hex digits, a colon, four more and the terminating null. Segment 0x1A2
    // and offset 0x3F give "01A2:003F".
    char digits[10];
    std::snprintf(digits, sizeof digits, "%04X:%04X", address.segment, address.offset);
    std::string line{console::error_message(number)};
    line += " in ";
    line += "module ";
    // The field keeps its padding, so five blanks stand between the name and "at".
    line += kModuleField;
    line += " at address ";
    line += digits;
    return line;
}

std::string low_level_failure_report(std::string_view code, std::string_view text) {
    std::string report{kLineEnd};
    report += "run-time error ";
    report += code;
    report += kLineEnd;
    report += text;
    report += kLineEnd;
    return report;
}

platform::CrashReports crash_reports() {
    platform::CrashReports reports;
    reports.stack_overflow = low_level_failure_report("R6000", "- stack overflow");
    reports.integer_divide = low_level_failure_report("R6003", "- integer divide by 0");
    return reports;
}

std::string start_up_failure_report(std::string_view message) {
    std::string report{kLineEnd};
    report += message;
    return report;
}

}  // namespace host
