#pragma once

namespace console {

// Whether standard input and standard output are the console; settled once at start.
struct ConsoleFlags {
    bool input_is_console = true;
    bool output_is_console = true;
};

}  // namespace console
