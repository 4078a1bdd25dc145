#pragma once

#include <signal.h>
#include <termios.h>

#include <memory>
#include <string>
#include <vector>

// Signals as events the loop reads where it blocks, and the crash handlers: the handlers only
// set flags or write to a self-pipe, apart from a crash's prepared bytes.

namespace platform {

// What a crash writes to standard output when it can tell what failed; prepared in advance,
// since nothing can be built once the crash has happened. Empty: nothing is written.
struct CrashReports {
    std::string stack_overflow;  // the main stack ran out
    std::string integer_divide;  // an integer division by zero
};

// Signals turned into events that the program reads where it blocks: the handlers only set a
// flag and write a byte to a self-pipe. The crash handlers are the exception: they run on a
// stack of their own (so a stack overflow can be told), write a reset prepared in advance, put
// the terminal's modes back, write the crash's report if it has one and end the process with
// status 255.
class SignalEvents {
  public:
    struct Pending {
        int terminate = 0;  // the first terminating signal, 0 if none came
        bool resized = false;
        bool stop = false;       // SIGTSTP: give the terminal back, then stop (when honoured)
        bool continued = false;  // SIGCONT: the process runs again
    };

    // Every signal is held back while it lives, so a child between fork and exec never runs
    // this program's handlers; they come once it is gone.
    class BlockedForFork {
      public:
        BlockedForFork();
        ~BlockedForFork();
        BlockedForFork(const BlockedForFork&) = delete;
        BlockedForFork& operator=(const BlockedForFork&) = delete;

      private:
        sigset_t saved_{};
    };

    static constexpr int crash_status = 255;

    // Installs the handlers; there is one instance per process.
    SignalEvents();
    ~SignalEvents();
    SignalEvents(const SignalEvents&) = delete;
    SignalEvents& operator=(const SignalEvents&) = delete;

    // Readable whenever an event waits.
    int fd() const;
    // Takes what has arrived since the last call. A terminating signal, once come, stays. The
    // self-pipe is left as it is: a poll that finds it readable drains it, so a wait with no
    // signal pending costs no read of it.
    Pending take();
    // The terminating signal that has come, 0 if none, leaving the other events where they are.
    int terminating() const;
    // Empties the self-pipe; the events themselves stay until taken.
    void drain();
    // Stops the process as SIGTSTP would have without a handler.
    static void stop_for_real();
    // The signals that end the run as a hang-up does: every one whose default action ends the
    // process, but for the crashes and SIGPIPE and SIGXFSZ, which are ignored.
    static const std::vector<int>& terminating_signals();
    // What a crash writes to the terminal, and the modes it gives the terminal back (none: null).
    void set_crash_reset(int terminal_fd, const std::string& reset_bytes,
                         const termios* original_modes);
    void set_crash_reports(const CrashReports& reports);
    // Puts a terminating signal's default action back and raises it again.
    [[noreturn]] static void die_by(int signal_number);

  private:
    std::unique_ptr<char[]> crash_stack_;
};

}  // namespace platform
