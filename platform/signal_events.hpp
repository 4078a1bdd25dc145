#pragma once

#include <termios.h>

#include <string>

namespace platform {

// Signals turned into events that the program reads where it blocks: the handlers only set a
// flag and write a byte to a self-pipe. The crash handlers are the exception: they write a reset
// prepared in advance and put the terminal's modes back before the process dies.
class SignalEvents {
  public:
    struct Pending {
        int terminate = 0;  // SIGHUP, SIGTERM or SIGINT, 0 if none came
        bool resized = false;
    };

    // Installs the handlers; there is one instance per process.
    SignalEvents();
    ~SignalEvents();
    SignalEvents(const SignalEvents&) = delete;
    SignalEvents& operator=(const SignalEvents&) = delete;

    // Readable whenever an event waits.
    int fd() const;
    // Takes what has arrived since the last call.
    Pending take();
    // A resize taken while nobody could act on it waits again for the next taker.
    void put_back_resize();
    // What a crash writes to the terminal, and the modes it gives the terminal back (none: null).
    void set_crash_reset(int terminal_fd, const std::string& reset_bytes,
                         const termios* original_modes);
    // Puts a terminating signal's default action back and raises it again.
    [[noreturn]] static void die_by(int signal_number);
};

}  // namespace platform
