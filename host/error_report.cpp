#include "host/error_report.hpp"

#include <cstdio>

#include "host/error_messages.hpp"

namespace host {

std::string error_report(int number, StatementAddress address) {
    char digits[10];
    std::snprintf(digits, sizeof digits, "%04X:%04X", address.segment, address.offset);
    std::string report = "\r\n";
    report += error_message(number);
    report += " in module ALDO     at address ";
    report += digits;
    report += "\r\n";
    return report;
}

}  // namespace host
