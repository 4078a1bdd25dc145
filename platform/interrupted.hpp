#pragma once

namespace platform {

// A terminating signal, or the terminal hanging up, seen where the program waits.
struct Interrupted {
    int signal_number;
};

}  // namespace platform
