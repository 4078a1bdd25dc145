#pragma once

// The exit statuses of the program's refusals, as sysexits.h numbers them, so a script can tell
// its own mistakes from the system's.

namespace program {

inline constexpr int kUsageStatus = 64;          // a bad command line
inline constexpr int kNoInputStatus = 66;        // a folder or file to read is missing or refused
inline constexpr int kInputOutputStatus = 74;    // reading or writing failed on the way
inline constexpr int kUnusableSetupStatus = 78;  // settings or a drop file the program cannot use

}  // namespace program
