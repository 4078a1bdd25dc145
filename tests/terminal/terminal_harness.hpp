#pragma once

// Runs a program under a pseudo-terminal and shows what it drew through a real
// terminal emulator, so end-to-end tests assert on cells, colours and the cursor
// rather than on escape sequences. Every wait polls with a deadline; nothing sleeps.

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/screen_session.hpp"

namespace terminal_test {

using test_support::CellView;
using test_support::cursor_bar;
using test_support::cursor_block;
using test_support::cursor_underline;

// Path of the built program and of tests/fixtures, fixed at configure time.
std::string build_dir_binary();
std::string fixtures_dir();

struct SessionOptions {
    std::vector<std::string> argv;  // argv[0] is looked up in the test's PATH when it has no '/'
    std::string cwd;                // empty: the test's own
    // The child starts from a small, fixed environment (PATH, HOME, TMPDIR and the
    // sanitizers' options taken from the test, TERM and LC_ALL below) so a developer's NO_COLOR or
    // COLUMNS cannot change what a test sees. `env` sets or overrides, `unset_env` removes.
    std::vector<std::pair<std::string, std::string>> env;
    std::vector<std::string> unset_env;
    std::string term = "xterm-256color";  // empty: TERM is not set
    std::string locale = "C.UTF-8";       // LC_ALL; empty: not set
    int rows = 25;
    int cols = 80;
    // Standard input: the terminal, or (when false) stdin_bytes if given, else
    // stdin_file if given, else /dev/null.
    bool stdin_from_pty = true;
    std::optional<std::string> stdin_bytes;
    std::string stdin_file;
    // Standard output and error: the terminal, or (when false) the named file,
    // created or truncated, else /dev/null. The pty stays the controlling terminal,
    // so /dev/tty reaches the screen either way.
    bool stdout_to_pty = true;
    std::string stdout_file;
    bool stderr_to_pty = true;
    std::string stderr_file;
    // What stands between the program and the terminal, as a board that runs its doors on a
    // pseudo-terminal of its own and passes their output on: what the terminal gets of each
    // piece the program wrote. Empty: the output as it is. output_bytes() is what was written.
    std::function<std::string(std::string_view)> between;
};

class TerminalSession : public test_support::SessionWaits<TerminalSession> {
  public:
    // Starts the program in a new session whose controlling terminal is the pty,
    // in cooked mode like a fresh terminal window. Throws std::runtime_error when
    // the pty cannot be made or the program cannot be started.
    explicit TerminalSession(SessionOptions options);
    // Kills the program's process group if it still runs, and reaps the program.
    ~TerminalSession() override;

    // Writes to the terminal as keys, reading output meanwhile so neither side
    // blocks. Bytes typed after the program has let go of the terminal are dropped.
    void type(std::string_view bytes);

    // Every byte the program wrote to the terminal since the start or the last clear.
    const std::string& output_bytes() const;
    void clear_output_bytes();

    // Changes the terminal's size; the kernel sends SIGWINCH to the program.
    void resize(int rows, int cols);

    // Closes the terminal's other side as a dropped line does: the kernel sends the program its
    // hang-up, nothing it writes arrives any more and nothing more can be typed. The screen
    // keeps what was read before.
    void hang_up();

    // The terminal modes the program's side sees now, to check they were put back.
    struct termios child_terminal_modes() const;

  private:
    void take_in_pending() override;
    void pump(int wait_ms) override;
    bool settled() const override;
    bool output_ended() const override;
    std::size_t bytes_taken() const override;
    void press(std::string_view keys) override;

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace terminal_test
