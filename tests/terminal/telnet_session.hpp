#pragma once

// A scripted telnet client on a loopback TCP connection whose other end is the program's: its
// standard input and output, or a descriptor it inherits as a board's door does. What the
// program sends is stripped of telnet commands and shown through libvterm, as code page 437
// bytes or as UTF-8; the client answers the server's options as a real client would, by a
// script the test chooses. Every wait polls with a deadline; nothing sleeps.

#include <sys/types.h>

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

struct TelnetOptions {
    std::vector<std::string> argv;
    std::string cwd;
    // Over test_support::small_environment: PATH, HOME, TMPDIR, the sanitizers' options and
    // LC_ALL=C.UTF-8; no TERM.
    std::vector<std::pair<std::string, std::string>> env;
    // The client's screen; sent as NAWS when the server asks and report_size holds.
    int rows = 25;
    int cols = 80;
    bool report_size = true;
    // The answer to TERMINAL-TYPE; none: the client refuses the option.
    std::optional<std::string> terminal_type;
    // Received bytes above 0x7F are code page 437 glyphs (else UTF-8).
    bool code_page_437 = true;
    // False: the client answers no option at all, as a raw byte stream would.
    bool negotiate = true;
    // The client's terminal answers a cursor position request, as ANSI terminals do.
    bool answers_cursor_reports = true;
    // False: the client refuses 8-bit transmission both ways, as a seven-bit client does.
    bool takes_binary = true;
    // At or above 3: the program inherits the socket as this descriptor, with standard input
    // and output on /dev/null; below: the socket is its standard input and output.
    int inherited_fd = -1;
    // A descriptor of the test's (a pipe, a listening socket) that the program gets in place of
    // the connection, at inherited_fd or as its standard input and output; the client's end of
    // the connection then stays unused.
    int given_descriptor = -1;
    std::string stderr_file;  // empty: /dev/null
    // Standard error on the socket as well, as inetd starts a server.
    bool stderr_to_socket = false;
    // The launcher keeps its own copy of the program's end, as a board does for after the door.
    bool keep_server_end = false;
    // Small socket buffers on both sides, so a client that stops reading soon blocks the writer.
    bool small_buffers = false;
};

class TelnetSession : public test_support::SessionWaits<TelnetSession> {
  public:
    explicit TelnetSession(TelnetOptions options);
    ~TelnetSession() override;  // kills the program's process group if it still runs

    // Bytes on the wire as they are: the test spells out IAC, CR NUL and the rest.
    void send(std::string_view bytes);
    // The client's window changes: a NAWS report when the size was agreed.
    void resize(int rows, int cols);

    // Whether the server ever put a glyph in the screen's bottom-right cell.
    bool wrote_bottom_right() const;

    // The server's telnet commands, IAC included, in the order received.
    const std::string& commands() const;
    // What the server sent that was not a telnet command, and every byte on the wire.
    const std::string& data() const;
    std::size_t wire_bytes() const;

    // Stops (or resumes) reading the socket, as a client whose window is full.
    void stop_reading(bool stopped = true);
    // Closes the connection; with `reset`, as an abort (the server sees ECONNRESET).
    void hang_up(bool reset = false);
    // Whether the connection has ended: the program's side closed it (every process holding it
    // has let it go), or the client hung up.
    bool closed() const;
    // The server ended the connection with a reset rather than closing it.
    bool reset_by_server() const;

    // With keep_server_end: whether the program's end is in blocking mode, as the board left it.
    bool server_end_blocking() const;
    // With keep_server_end: whether it sends small writes at once (TCP_NODELAY).
    bool server_end_sends_at_once() const;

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

// A loopback TCP port that was free a moment ago.
int free_loopback_port();

}  // namespace terminal_test
