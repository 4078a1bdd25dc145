/*
 * Plays the caller of a telnet server program: it joins itself to the program by a loopback TCP
 * connection, answers option negotiation, and feeds what remains of the output to a screen model.
 * Bytes read from the socket pass through a byte-at-a-time parser that parts screen data from
 * commands; replies, keys and the screen's own answers share one outgoing queue, emptied whenever
 * the socket accepts more. Everything runs on one thread, so bytes move only while a wait, a send
 * or a resize pumps the connection. The constructor must connect, start the program and hand over
 * its process before anything may pump.
 */
#include "tests/terminal/telnet_session.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "terminal/code_page_437.hpp"
#include "tests/support/descriptor.hpp"
#include "tests/support/polling.hpp"

namespace terminal_test {

namespace {

using test_support::ChildStart;
using test_support::Clock;
using test_support::Descriptor;
using test_support::milliseconds_until;

constexpr unsigned char IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;
constexpr unsigned char BINARY = 0, ECHO = 1, SGA = 3, TTYPE = 24, NAWS = 31;

[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error("telnet session: " + what + ": " + std::strerror(errno));
}

// Port 0 asks the kernel to pick a free port, which getsockname then reads back.
sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Small buffers fill after a few kilobytes, so a program whose output is not being read soon finds
// its writes blocked.
void set_small_buffers(int fd) {
    const int size = 4096;
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
}

// A connected pair over loopback TCP: the client's end and the server's.
std::pair<Descriptor, Descriptor> connected_pair(bool small_buffers) {
    // Close-on-exec keeps these descriptors out of the started program, which gets just the ones
    // it is handed explicitly.
    Descriptor listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (listener.get() < 0) fail("socket");
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    // The bound address is read back into the same variable, because connect below needs the port
    // the kernel chose.
    if (::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) < 0 ||
        ::listen(listener.get(), 1) < 0 ||
        ::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length) < 0) {
        fail("listening on loopback");
    }
    Descriptor client(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (client.get() < 0) fail("socket");
    // Set before connecting, since the receive buffer's size bears on the window offered in the
    // handshake.
    if (small_buffers) set_small_buffers(client.get());
    // This blocking connect returns although accept has not run yet: the kernel completes the
    // handshake into the listener's backlog. That is what lets one thread make both ends.
    if (::connect(client.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) < 0) {
        fail("connect");
    }
    Descriptor server(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (server.get() < 0) fail("accept");
    if (small_buffers) set_small_buffers(server.get());
    // Turns off Nagle's delay on the client's end, so a short key or command leaves at once
    // instead of waiting for an earlier segment to be acknowledged.
    const int on = 1;
    ::setsockopt(client.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return {std::move(client), std::move(server)};
}

test_support::ScreenReader::Options screen_of(const TelnetOptions& options,
                                              std::function<void(std::string_view)> answers) {
    test_support::ScreenReader::Options screen;
    screen.rows = options.rows;
    screen.cols = options.cols;
    screen.track_bottom_right = true;
    // What the terminal itself answers (a cursor position report) goes to the server.
    if (options.answers_cursor_reports) screen.answers = std::move(answers);
    return screen;
}

}  // namespace

// Holds the connection and protocol state. The reader belongs to the session's base class, which
// is built before this object and destroyed after it, so the reference stays valid.
struct TelnetSession::Impl {
    TelnetOptions options;
    test_support::ScreenReader& reader;
    // Null until started() runs; pump() and note_exit() use it without a check.
    test_support::ChildProcess* child = nullptr;
    Descriptor socket;
    Descriptor server_end;  // kept only when asked
    Descriptor server;      // the program's end until it has started
    Descriptor null;        // its /dev/null and standard error until then
    Descriptor error_file;

    // The protocol bytes as they came, kept for tests to examine. A doubled IAC in ordinary data
    // is not recorded here, since it stands for a data byte.
    std::string commands;
    // What is left once commands are removed, still in the server's encoding: code page bytes are
    // kept as received and converted just for the screen.
    std::string data;
    // Counts each byte received, commands included, so that progress shows even when nothing was
    // drawn.
    std::size_t wire = 0;
    // Bytes waiting to go out, in order. Replies and keys both join the end, so neither can land
    // inside the other.
    std::string to_server;
    bool reading = true;
    bool ended = false;  // the server closed or reset the connection, or we hung up
    bool reset = false;  // the server reset the connection

    // The client's side of the protocol: the parser's state and what was agreed.
    enum class Parse { data, iac, option, sub, sub_iac } parse = Parse::data;
    // The parser's state outlives a read, so a command split between two reads is still
    // understood: WILL may end one buffer and its option begin the next.
    unsigned char verb = 0;
    std::string sub;
    std::array<bool, 256> we_do{};    // options on at our end
    std::array<bool, 256> they_do{};  // options on at theirs

    Impl(TelnetOptions o, test_support::ScreenReader& r) : options(std::move(o)), reader(r) {}

    // In code page mode, bytes below 0x80 pass unchanged and the others become the UTF-8 form of
    // their glyph; otherwise the text is handed on as it is.
    void show(std::string_view bytes) {
        data.append(bytes);
        std::string text;
        if (options.code_page_437) {
            for (unsigned char c : bytes) {
                if (c < 0x80) {
                    text += static_cast<char>(c);
                } else {
                    test_support::append_utf8(text, terminal::glyph_code_point(c));
                }
            }
        } else {
            text.assign(bytes);
        }
        reader.write(text);
    }

    void reply(std::initializer_list<unsigned char> bytes) {
        for (unsigned char c : bytes)
            to_server += static_cast<char>(c);
    }

    // High byte first, width before height: 80 columns by 25 rows gives FF FA 1F 00 50 00 19 FF
    // F0. A size byte of 255 must be doubled, or the server would read it as the start of a
    // command; 255 columns are sent as 00 FF FF.
    void send_size() {
        std::string bytes{char(IAC), char(SB), char(NAWS)};
        for (int v :
             {options.cols >> 8, options.cols & 0xff, options.rows >> 8, options.rows & 0xff}) {
            bytes += static_cast<char>(v);
            if (v == 0xff) bytes += static_cast<char>(IAC);
        }
        bytes += {char(IAC), char(SE)};
        to_server += bytes;
    }

    // What a well-behaved client answers: yes to echo, go-ahead suppression and binary (unless
    // told), the size and type when the script has them, no to anything else; never twice the
    // same.
    void negotiate(unsigned char what, unsigned char option) {
        if (!options.negotiate) return;
        switch (what) {
            case WILL: {
                const bool wanted =
                    option == ECHO || option == SGA || (option == BINARY && options.takes_binary);
                // An option already on gets no reply. Were agreement acknowledged again, two ends
                // could go on confirming each other without end.
                if (wanted && they_do[option]) return;
                they_do[option] = wanted;
                reply({IAC, wanted ? DO : DONT, option});
                return;
            }
            case WONT:
                // Silence when the option is already off, for the same reason.
                if (!they_do[option]) return;
                they_do[option] = false;
                reply({IAC, DONT, option});
                return;
            case DO: {
                const bool wanted = (option == BINARY && options.takes_binary) || option == SGA ||
                                    (option == NAWS && options.report_size) ||
                                    (option == TTYPE && options.terminal_type);
                if (wanted && we_do[option]) return;
                we_do[option] = wanted;
                reply({IAC, wanted ? WILL : WONT, option});
                // The size follows the WILL, as the server may expect it only after the client has
                // agreed to send it.
                if (option == NAWS && wanted) send_size();
                return;
            }
            case DONT:
                if (!we_do[option]) return;
                we_do[option] = false;
                reply({IAC, WONT, option});
                return;
            default:
                return;
        }
    }

    void subnegotiation() {
        if (!options.negotiate || sub.size() < 2) return;
        // Option 24 followed by 1 asks for the terminal type; the answer carries 0 and then the
        // name. The braces build the string from single characters, so the zero byte stays in it.
        if (static_cast<unsigned char>(sub[0]) == TTYPE && sub[1] == 1 && options.terminal_type) {
            to_server += std::string{char(IAC), char(SB), char(TTYPE), 0};
            to_server += *options.terminal_type;
            to_server += std::string{char(IAC), char(SE)};
        }
    }

    // Sorts received bytes by the state the previous byte left. For "A", FF FB 01, "B", it shows
    // A, records the three command bytes, replies FF FD 01 and shows B at the end.
    void take(std::string_view received) {
        wire += received.size();
        std::string plain;
        for (char ch : received) {
            const auto c = static_cast<unsigned char>(ch);
            switch (parse) {
                case Parse::data:
                    if (c == IAC) {
                        parse = Parse::iac;
                    } else {
                        plain += ch;
                    }
                    break;
                case Parse::iac:
                    // IAC IAC is an escaped 0xFF of data, so one byte goes to the screen and no
                    // command is recorded.
                    if (c == IAC) {
                        plain += ch;
                        parse = Parse::data;
                        break;
                    }
                    commands += static_cast<char>(IAC);
                    commands += ch;
                    // WILL, WONT, DO and DONT are the consecutive values 251 to 254, and these
                    // take one more byte, the option. Other commands end here, apart from SB.
                    if (c >= WILL && c <= DONT) {
                        verb = c;
                        parse = Parse::option;
                    } else if (c == SB) {
                        sub.clear();
                        parse = Parse::sub;
                    } else {
                        parse = Parse::data;
                    }
                    break;
                case Parse::option:
                    commands += ch;
                    parse = Parse::data;
                    // Text that came before the command is shown first, so an answer the terminal
                    // gives to that text is queued ahead of the negotiation reply.
                    show(plain);
                    plain.clear();
                    negotiate(verb, c);
                    break;
                case Parse::sub:
                    commands += ch;
                    if (c == IAC) {
                        parse = Parse::sub_iac;
                    } else {
                        sub += ch;
                    }
                    break;
                case Parse::sub_iac:
                    commands += ch;
                    if (c == SE) {
                        parse = Parse::data;
                        subnegotiation();
                    } else {
                        sub += ch;  // IAC IAC inside: one 0xFF
                        parse = Parse::sub;
                    }
                    break;
            }
        }
        show(plain);
    }

    // Makes the connection and says what the program starts with.
    ChildStart prepare_child() {
        auto [client, server_side] = connected_pair(options.small_buffers);
        socket = std::move(client);
        server = std::move(server_side);
        ::fcntl(socket.get(), F_SETFL, ::fcntl(socket.get(), F_GETFL) | O_NONBLOCK);

        // Opened for reading and writing because it may serve as both standard input and standard
        // output.
        null.reset(::open("/dev/null", O_RDWR | O_CLOEXEC));
        error_file.reset(options.stderr_file.empty()
                             ? ::open("/dev/null", O_WRONLY | O_CLOEXEC)
                             : ::open(options.stderr_file.c_str(),
                                      O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        if (null.get() < 0 || error_file.get() < 0) fail("opening the program's streams");
        // Numbers below 3 are the standard streams, so the socket is passed as an extra descriptor
        // only from 3 up; standard input and output are then /dev/null.
        const bool inherit = options.inherited_fd >= 3;
        const int socket_fd =
            options.given_descriptor >= 0 ? options.given_descriptor : server.get();
        const int in_fd = inherit ? null.get() : socket_fd;

        ChildStart start;
        start.argv = options.argv;
        start.environment = test_support::small_environment("", "C.UTF-8", options.env);
        start.cwd = options.cwd;
        // A session of its own and no controlling terminal, as under a socket launcher.
        start.streams[0] = in_fd;
        start.streams[1] = in_fd;
        start.streams[2] = options.stderr_to_socket ? socket_fd : error_file.get();
        if (inherit) {
            start.inherited = socket_fd;
            start.inherited_as = options.inherited_fd;
        }
        return start;
    }

    // The program has its copies now; the launcher keeps its own only when asked.
    void started(test_support::ChildProcess& process) {
        child = &process;
        // While this copy stays open, the program closing its own copies does not end the
        // connection, because TCP sends the end of file only when the last descriptor closes.
        if (options.keep_server_end) server_end = std::move(server);
        server.reset();
        null.reset();
        error_file.reset();
    }

    void note_exit() {
        // Once the status is known the process is not polled again.
        if (!child->exit_status()) child->poll_exit();
    }

    void read_available() {
        char buffer[4096];
        // At most about 64 KiB is taken in one call, sixteen full buffers, so a server that writes
        // without pause cannot keep pump() from returning to its caller's deadline.
        for (std::size_t taken = 0; reading && !ended && taken < 64 * 1024;) {
            const ssize_t n = ::read(socket.get(), buffer, sizeof buffer);
            if (n > 0) {
                take({buffer, static_cast<std::size_t>(n)});
                taken += static_cast<std::size_t>(n);
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else if (n < 0 && errno == EAGAIN) {
                break;
            } else {
                ended = true;  // end of file, or the connection reset
                reset = n < 0 && errno == ECONNRESET;
            }
        }
        // Parsing may have queued replies; they go out now, without waiting for the next poll.
        // With reading stopped, the loop is skipped and this is all the call does.
        flush();
    }

    void flush() {
        // A send may accept only part of the queue, so the sent front is erased and the rest tried
        // again. When the socket is full the remainder stays queued, and pump() asks to be woken
        // once there is room.
        while (!to_server.empty() && !ended) {
            const ssize_t n =
                ::send(socket.get(), to_server.data(), to_server.size(), MSG_NOSIGNAL);
            if (n > 0) {
                to_server.erase(0, static_cast<std::size_t>(n));
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else if (n < 0 && errno == EAGAIN) {
                return;
            } else {
                // MSG_NOSIGNAL turns a write to a closed connection into an error that lands here,
                // where SIGPIPE would have killed the test process.
                ended = true;
            }
        }
    }

    void pump(int wait_ms) {
        pollfd fds[2];
        nfds_t count = 0;
        int socket_slot = -1, pid_slot = -1;
        if (!ended) {
            short events = reading ? POLLIN : 0;
            if (!to_server.empty()) events |= POLLOUT;
            // With nothing to read or write the socket is left out altogether: poll reports a
            // hang-up even when no event was requested, and would return at once each time.
            if (events != 0) {
                socket_slot = static_cast<int>(count);
                fds[count++] = {socket.get(), events, 0};
            }
        }
        // Watched only until the exit status is known, since the descriptor of an ended process
        // would otherwise keep waking poll.
        if (!child->exit_status()) {
            pid_slot = static_cast<int>(count);
            fds[count++] = {child->ended_descriptor(), POLLIN, 0};
        }
        // Connection over and program gone: nothing could wake the poll, so it returns without
        // waiting out the time.
        if (count == 0) return;
        const int ready = ::poll(fds, count, wait_ms);
        if (ready < 0 && errno != EINTR) fail("poll");
        if (ready <= 0) return;
        // Any event leads here, not just readable data, because an error or hang-up is learned
        // from the read itself, and this call also flushes when there is room to write.
        if (socket_slot >= 0 && fds[socket_slot].revents != 0) read_available();
        if (pid_slot >= 0 && fds[pid_slot].revents != 0) note_exit();
    }

    // Pumps without waiting until a round brings no new bytes. The exit is checked separately at
    // the end, as the last round may not have polled the process at all.
    void take_in_pending() {
        for (;;) {
            const std::size_t before = wire;
            if (!ended && (reading || !to_server.empty())) pump(0);
            if (wire == before) break;
        }
        note_exit();
    }
};

// The base class is built first, so the screen's callback refers to an impl_ that does not exist
// yet; this holds because it runs only when bytes are written to the screen. The options are also
// read for the screen before they are moved into impl_.
TelnetSession::TelnetSession(TelnetOptions options)
    : SessionWaits(
          screen_of(options, [this](std::string_view bytes) { impl_->to_server.append(bytes); })),
      impl_(std::make_unique<Impl>(std::move(options), screen())) {
    if (impl_->options.argv.empty()) throw std::invalid_argument("telnet session: no program");
    start(impl_->prepare_child());
    impl_->started(child());
}

// The child is ended while impl_, which the session's pumping relies on, still exists.
TelnetSession::~TelnetSession() {
    end_child();
}

void TelnetSession::take_in_pending() {
    impl_->take_in_pending();
}
void TelnetSession::pump(int wait_ms) {
    impl_->pump(wait_ms);
}
// A program can close its connection and live on, or exit while output is still on its way, so
// both must have happened.
bool TelnetSession::settled() const {
    return impl_->ended && impl_->child->exit_status();
}
bool TelnetSession::output_ended() const {
    return impl_->ended;
}
std::size_t TelnetSession::bytes_taken() const {
    return impl_->wire;
}
void TelnetSession::press(std::string_view keys) {
    send(keys);
}

// Sends the bytes raw: a caller who means a literal 0xFF must double it. It returns once the
// kernel has taken everything, not when the program has read it, and returns quietly if the
// connection ends first.
void TelnetSession::send(std::string_view bytes) {
    Impl& s = *impl_;
    s.take_in_pending();
    s.to_server.append(bytes);
    const auto end = Clock::now() + std::chrono::seconds(10);
    s.flush();
    while (!s.to_server.empty() && !s.ended) {
        if (Clock::now() >= end)
            throw std::runtime_error("telnet session: the server takes nothing");
        // Pumping also reads, which matters when the server is itself stuck writing: draining its
        // output lets it get back to reading ours.
        s.pump(milliseconds_until(end));
        s.flush();
    }
}

void TelnetSession::resize(int rows, int cols) {
    Impl& s = *impl_;
    // Output already here was drawn for the old size, so it is taken in before the screen changes.
    s.take_in_pending();
    s.options.rows = rows;
    s.options.cols = cols;
    s.reader.resize(rows, cols);
    // The server is told only if it agreed to window sizes earlier. Otherwise the stored size
    // waits, and goes out should it ask later.
    if (s.we_do[NAWS]) {
        s.send_size();
        // Sending nothing still flushes the queued size report and waits for it to leave.
        send("");
    }
}

bool TelnetSession::wrote_bottom_right() const {
    return impl_->reader.wrote_bottom_right();
}
const std::string& TelnetSession::commands() const {
    return impl_->commands;
}
const std::string& TelnetSession::data() const {
    return impl_->data;
}
std::size_t TelnetSession::wire_bytes() const {
    return impl_->wire;
}

void TelnetSession::stop_reading(bool stopped) {
    // What has already arrived is shown first; later output stays in the kernel's buffers until
    // reading resumes.
    impl_->take_in_pending();
    impl_->reading = !stopped;
}

void TelnetSession::hang_up(bool reset) {
    Impl& s = *impl_;
    if (reset) {
        const linger abort{1, 0};  // closing then sends RST, not FIN
        ::setsockopt(s.socket.get(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    }
    // Marking the connection ended keeps later pumps off the closed descriptor, and queued bytes
    // are dropped because nobody can receive them. The reset flag stays as it was, since it speaks
    // of the server's doing.
    s.socket.reset();
    s.ended = true;
    s.to_server.clear();
}

bool TelnetSession::closed() const {
    return impl_->ended;
}

bool TelnetSession::reset_by_server() const {
    return impl_->reset;
}

// Needs the session to have kept the server's end. Status flags belong to the open socket, not to
// one descriptor, so this copy shows whether the program made its own non-blocking. A failed query
// counts as not blocking.
bool TelnetSession::server_end_blocking() const {
    const int flags = ::fcntl(impl_->server_end.get(), F_GETFL);
    return flags >= 0 && (flags & O_NONBLOCK) == 0;
}

// The option also lives on the shared socket, so a program that set it on its own descriptor is
// seen here.
bool TelnetSession::server_end_sends_at_once() const {
    int on = 0;
    socklen_t size = sizeof on;
    return ::getsockopt(impl_->server_end.get(), IPPROTO_TCP, TCP_NODELAY, &on, &size) == 0 &&
           on != 0;
}

// Binds to port 0 and reports the number chosen. The probe neither listens nor connects and closes
// on return, leaving the port for a server to bind.
int free_loopback_port() {
    Descriptor probe(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (probe.get() < 0) fail("socket");
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    if (::bind(probe.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) < 0 ||
        ::getsockname(probe.get(), reinterpret_cast<sockaddr*>(&address), &length) < 0) {
        fail("binding a loopback port");
    }
    return ntohs(address.sin_port);
}

}  // namespace terminal_test
