#pragma once

// What the real-binary harnesses share: the program as a child, its screen through the screen
// reader, and the waits on both. A harness brings the channel between them (a pseudo-terminal,
// a telnet connection) by a few hooks; the waits poll with a deadline and nothing sleeps.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "tests/support/child_process.hpp"
#include "tests/support/screen_reader.hpp"

namespace test_support {

class ScreenSession {
  public:
    virtual ~ScreenSession();
    ScreenSession(const ScreenSession&) = delete;
    ScreenSession& operator=(const ScreenSession&) = delete;

    bool wait_for_text(std::string_view text,
                       std::chrono::milliseconds deadline = std::chrono::seconds(10));
    // Takes in the program's output for `time`: the pause for test_support::eventually while it
    // polls what the screen says nothing about, so the program never blocks on a full channel.
    void read_for(std::chrono::milliseconds time);

    // Rows and columns are 1-based. A row holds every column, trailing blanks kept.
    std::string row_text(int row) const;
    std::string screen_text() const;  // rows joined with '\n'
    CellView cell(int row, int col) const;
    int rows() const;
    int cols() const;
    int cursor_row() const;
    int cursor_col() const;
    bool cursor_visible() const;
    bool cursor_blink() const;
    int cursor_shape() const;       // a CursorShape
    bool alternate_screen() const;  // whether the program switched to the alternate screen

    // Waits for the program to end and its output to be read: the exit status, or
    // 128 + signal number; nullopt on the deadline. Another process still holding the
    // program's side open does not hold this up once the output has gone quiet.
    std::optional<int> wait_exit(std::chrono::milliseconds deadline = std::chrono::seconds(10));
    bool exited() const;
    // Waits for "Hit any key to return to system", types `key` once as it shows and waits for the
    // program to end: the exit status, or nullopt when the prompt or the end did not come.
    std::optional<int> answer_closing_prompt(std::string_view key);

    pid_t pid() const;

  protected:
    explicit ScreenSession(ScreenReader::Options screen);
    ScreenReader& screen() { return *screen_; }
    // Starts the program; throws std::runtime_error when it cannot.
    void start(const ChildStart& start);
    ChildProcess& child() { return *child_; }
    // Kills the program's process group and reaps the program; a harness does so before it
    // closes its side of the channel, so the program never sees the channel go.
    void end_child() { child_.reset(); }
    // Takes in the channel's output until `ready` holds: false on the deadline, or once nothing
    // more can come.
    bool wait_for(const std::function<bool()>& ready, std::chrono::milliseconds deadline);

  private:
    // Takes in what the channel has, without waiting.
    virtual void take_in_pending() = 0;
    // Waits up to `wait_ms` for the channel or the program's end, and takes in what came.
    virtual void pump(int wait_ms) = 0;
    // Nothing more can change what a wait looks at.
    virtual bool settled() const = 0;
    // Every holder of the program's side has let go and all it wrote has been read.
    virtual bool output_ended() const = 0;
    // Counts up with every byte taken in from the program.
    virtual std::size_t bytes_taken() const = 0;
    // Sends keys as the test's user types them.
    virtual void press(std::string_view keys) = 0;

    std::unique_ptr<ScreenReader> screen_;
    std::unique_ptr<ChildProcess> child_;
};

// The waits typed for the harness a test holds, so that a condition sees all of it.
template <class Session>
class SessionWaits : public ScreenSession {
  public:
    // Reads output into the screen until `ready` holds. False on the deadline, or as soon as
    // nothing more can come with `ready` still false.
    bool wait_until(const std::function<bool(const Session&)>& ready,
                    std::chrono::milliseconds deadline = std::chrono::seconds(10)) {
        return wait_for([&] { return ready(static_cast<const Session&>(*this)); }, deadline);
    }

  protected:
    using ScreenSession::ScreenSession;
};

}  // namespace test_support
