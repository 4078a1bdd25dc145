#pragma once

// A terminating signal, or the terminal hanging up, seen where the program waits.

namespace platform {

struct Interrupted {
    int signal_number;
};

}  // namespace platform
