#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/signal_events.hpp"
#include "platform/terminal_size.hpp"

// The one event loop: every wait and every write to a terminal or socket goes through it, with
// the signals, the deadlines and a stalled reader handled in one place. No other code polls.

namespace platform {

// A descriptor a wait looks at, and for what.
struct Watch {
    Watch() = default;
    explicit Watch(int watched, bool for_read = true, bool for_write = false)
        : fd(watched), read(for_read), write(for_write) {}
    int fd = -1;
    bool read = true;
    bool write = false;
};

// What ended a wait, or what happened to the console meanwhile.
struct Event {
    enum class Kind {
        readable,
        writable,
        hang_up,    // a watched descriptor's far end is gone, or the console stopped taking bytes
        terminate,  // a terminating signal; signal_number says which
        timed_out,  // the wait's deadline passed
        // Console events, handed to the console's listener rather than to the waiter:
        resized,         // a new size: from the link when `size` is set, else ask the device
        terminal_type,   // the link named the far end's terminal: `text`
        binary_refused,  // the link's far end will not take 8-bit bytes
        are_you_there,   // the link's far end asked whether we are still there
        ansi_confirmed,  // the far end's terminal has shown it has ANSI
        stopping,        // about to stop: give the terminal back now
        continued,       // running again after a stop: take the terminal again and repaint
    };

    static Event of(Kind kind, int fd = -1) {
        Event event;
        event.kind = kind;
        event.fd = fd;
        return event;
    }
    static Event terminated_by(int signal_number) {
        Event event = of(Kind::terminate);
        event.signal_number = signal_number;
        return event;
    }

    Kind kind = Kind::timed_out;
    int fd = -1;            // readable, writable, hang_up of a watched descriptor
    int signal_number = 0;  // terminate
    std::optional<TerminalSize> size;
    std::string text;
};

// The one place the program waits. A wait watches the descriptors it is given, the signal
// self-pipe and a deadline, and returns the first thing that happened as an Event: a
// terminating signal before anything else, then the watches in the order given. EINTR is
// retried after looking at the signals; console events (resize, stop, continue, what the link
// reports) go to the listener between polls, so every waiter acts on them the same way. The
// signals are looked at by their flags, and the self-pipe is read only when a poll finds it
// readable, so a wait that nothing interrupts is one poll. Writes are tried first and wait for
// readiness only on EAGAIN (a descriptor in blocking mode waits first), give up on a descriptor
// that takes nothing for the stall limit, and once a terminating signal has come, give up a
// second after it.
class EventLoop {
  public:
    using Clock = std::chrono::steady_clock;
    using Listener = std::function<void(const Event&)>;

    static constexpr std::chrono::milliseconds default_stall_limit{60'000};
    static constexpr std::chrono::milliseconds grace_after_terminate{1'000};

    enum class Signals {
        act,     // a terminating signal ends the wait; console events reach the listener
        ignore,  // only the descriptors and the deadline count (stopping a child at the end)
    };

    enum class WriteOutcome {
        written,    // every byte
        hung_up,    // the descriptor failed, or took nothing for the stall limit
        cut_short,  // a terminating signal came and its grace ran out first
    };

    explicit EventLoop(SignalEvents& signals,
                       std::chrono::milliseconds stall_limit = default_stall_limit);
    EventLoop(const EventLoop&) = delete;
    EventLoop& operator=(const EventLoop&) = delete;

    SignalEvents& signals() { return signals_; }

    // Who acts on console events. Until there is one, a resize waits for it.
    void set_listener(Listener listener);
    // A console event found while reading (a size the link reported): delivered at the next wait.
    void post(Event event);
    // Output held back in a buffer, written out before every wait that would block.
    class BufferedOutput {
      public:
        virtual ~BufferedOutput() = default;
        virtual bool pending() const = 0;
        virtual void flush() = 0;
    };
    void add_buffered_output(BufferedOutput& output);
    void remove_buffered_output(BufferedOutput& output);
    void flush_outputs();

    Event wait(std::span<const Watch> watches, std::optional<Clock::time_point> deadline = {},
               Signals signals = Signals::act);
    Event wait_for(Watch watch, std::optional<Clock::time_point> deadline = {},
                   Signals signals = Signals::act) {
        return wait(std::span<const Watch>(&watch, 1), deadline, signals);
    }
    // How many waits have begun: what a read found holds until the next one.
    std::uint64_t waits() const { return waits_; }

    // Writes every byte unless the descriptor fails or stalls. `may_block`: the descriptor is in
    // blocking mode, so each write waits for readiness first and stays within what a ready pipe
    // takes at once. A zero stall limit writes what fits now and drops the rest; `grace` is how
    // long writes go on once a terminating signal has come.
    WriteOutcome write(int fd, std::string_view bytes, bool may_block = false);
    WriteOutcome write(int fd, std::string_view bytes, bool may_block,
                       std::chrono::milliseconds stall_limit,
                       std::chrono::milliseconds grace = grace_after_terminate);
    // The same for a socket whose open file description is shared with another process (a
    // board's): each send is made without waiting (MSG_DONTWAIT), so the socket's own flags are
    // never changed and nothing is left to put back however the program ends.
    WriteOutcome send(int fd, std::string_view bytes);

    // The console is a caller's link: a stop is never honoured, whatever standard input is.
    void ignore_stops() { stops_ignored_ = true; }

    // The console or standard output is gone: the next wait reports a hang-up.
    void note_hang_up() { hung_up_ = true; }
    bool hung_up() const { return hung_up_; }
    // How the run must end for what the loop has seen: the terminating signal, SIGHUP for a
    // hang-up, 0 for neither.
    int ending_signal();

  private:
    enum class Call { write, send };
    WriteOutcome write_by(Call call, int fd, std::string_view bytes, bool may_block,
                          std::chrono::milliseconds stall_limit, std::chrono::milliseconds grace);
    // Looks at the signals; a terminating one, if any.
    int look_at_signals(Signals signals);
    void deliver(const Event& event);
    // The moment writes stop waiting: the stall limit from the last progress, or the grace
    // after a terminating signal.
    Clock::time_point give_up_at(Clock::time_point last_progress,
                                 std::chrono::milliseconds stall_limit,
                                 std::chrono::milliseconds grace);

    SignalEvents& signals_;
    std::chrono::milliseconds stall_limit_;
    Listener listener_;
    std::vector<Event> posted_;
    std::vector<BufferedOutput*> buffered_;
    bool resize_waiting_ = false;
    bool hung_up_ = false;
    bool stops_ignored_ = false;
    std::optional<Clock::time_point> terminate_seen_;
    std::uint64_t waits_ = 0;
};

}  // namespace platform
