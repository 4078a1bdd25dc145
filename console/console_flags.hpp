#pragma once

// Whether standard input and output are the console, decided once at start and passed to
// every part that reads or writes differently for a console: nothing here asks the system.

namespace console {

// Whether standard input and standard output are the console; settled once at start.
struct ConsoleFlags {
    bool input_is_console = true;
    bool output_is_console = true;
};

}  // namespace console
