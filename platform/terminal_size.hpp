#pragma once

// A terminal's size in character cells.

namespace platform {

struct TerminalSize {
    int rows = 25;
    int cols = 80;
};

}  // namespace platform
