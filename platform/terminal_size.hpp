#pragma once

namespace platform {

// A terminal's size in character cells.
struct TerminalSize {
    int rows = 25;
    int cols = 80;
};

}  // namespace platform
