#pragma once

#include <cstdint>
#include <string>

namespace host {

// Where the failing statement stands: the part of the program it is in, and its place there.
struct StatementAddress {
    std::uint16_t segment = 0;
    std::uint16_t offset = 0;
};

// The report of a fatal run-time error, from its leading line end to its closing one.
std::string error_report(int number, StatementAddress address);

}  // namespace host
