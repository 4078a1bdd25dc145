#include "tests/terminal/telnet_session.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "terminal/code_page_437.hpp"
#include "tests/support/screen_reader.hpp"

namespace terminal_test {

namespace {

using Clock = std::chrono::steady_clock;

constexpr unsigned char IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;
constexpr unsigned char BINARY = 0, ECHO = 1, SGA = 3, TTYPE = 24, NAWS = 31;

[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error("telnet session: " + what + ": " + std::strerror(errno));
}

int milliseconds_until(Clock::time_point end) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, INT_MAX));
}

class Descriptor {
  public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        reset(std::exchange(other.fd_, -1));
        return *this;
    }
    ~Descriptor() { reset(); }
    int get() const { return fd_; }
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

  private:
    int fd_ = -1;
};

sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

void set_small_buffers(int fd) {
    const int size = 4096;
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
}

// A connected pair over loopback TCP: the client's end and the server's.
std::pair<Descriptor, Descriptor> connected_pair(bool small_buffers) {
    Descriptor listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (listener.get() < 0) fail("socket");
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    if (::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) < 0 ||
        ::listen(listener.get(), 1) < 0 ||
        ::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length) < 0) {
        fail("listening on loopback");
    }
    Descriptor client(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (client.get() < 0) fail("socket");
    if (small_buffers) set_small_buffers(client.get());
    if (::connect(client.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) < 0) {
        fail("connect");
    }
    Descriptor server(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (server.get() < 0) fail("accept");
    if (small_buffers) set_small_buffers(server.get());
    const int on = 1;
    ::setsockopt(client.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return {std::move(client), std::move(server)};
}

std::vector<char*> c_strings(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (auto& s : strings)
        pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

std::vector<std::string> child_environment(const TelnetOptions& options) {
    std::vector<std::pair<std::string, std::string>> vars;
    for (const char* name : {"PATH", "HOME", "TMPDIR"}) {
        if (const char* value = std::getenv(name)) vars.emplace_back(name, value);
    }
    vars.emplace_back("LC_ALL", "C.UTF-8");
    for (const auto& var : options.env) {
        std::erase_if(vars, [&var](const auto& old) { return old.first == var.first; });
        vars.push_back(var);
    }
    std::vector<std::string> result;
    for (const auto& [name, value] : vars)
        result.push_back(name + "=" + value);
    return result;
}

}  // namespace

struct TelnetSession::Impl {
    TelnetOptions options;
    pid_t pid = -1;
    Descriptor socket;
    Descriptor server_end;  // kept only when asked
    Descriptor pidfd;
    std::unique_ptr<ScreenReader> reader;

    std::string commands;
    std::string data;
    std::size_t wire = 0;
    std::string to_server;
    bool reading = true;
    bool ended = false;  // the server closed or reset the connection, or we hung up
    bool reset = false;  // the server reset the connection
    std::optional<int> exit_status;

    // The client's side of the protocol: the parser's state and what was agreed.
    enum class Parse { data, iac, option, sub, sub_iac } parse = Parse::data;
    unsigned char verb = 0;
    std::string sub;
    std::array<bool, 256> we_do{};    // options on at our end
    std::array<bool, 256> they_do{};  // options on at theirs

    void make_emulator() {
        ScreenReader::Options reading;
        reading.rows = options.rows;
        reading.cols = options.cols;
        reading.track_bottom_right = true;
        // What the terminal itself answers (a cursor position report) goes to the server.
        if (options.answers_cursor_reports) {
            reading.answers = [this](std::string_view bytes) { to_server.append(bytes); };
        }
        reader = std::make_unique<ScreenReader>(std::move(reading));
    }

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
        reader->write(text);
    }

    void reply(std::initializer_list<unsigned char> bytes) {
        for (unsigned char c : bytes)
            to_server += static_cast<char>(c);
    }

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
                if (wanted && they_do[option]) return;
                they_do[option] = wanted;
                reply({IAC, wanted ? DO : DONT, option});
                return;
            }
            case WONT:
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
        if (static_cast<unsigned char>(sub[0]) == TTYPE && sub[1] == 1 && options.terminal_type) {
            to_server += std::string{char(IAC), char(SB), char(TTYPE), 0};
            to_server += *options.terminal_type;
            to_server += std::string{char(IAC), char(SE)};
        }
    }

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
                    if (c == IAC) {
                        plain += ch;
                        parse = Parse::data;
                        break;
                    }
                    commands += static_cast<char>(IAC);
                    commands += ch;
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

    void start_child() {
        auto [client, server] = connected_pair(options.small_buffers);
        socket = std::move(client);
        ::fcntl(socket.get(), F_SETFL, ::fcntl(socket.get(), F_GETFL) | O_NONBLOCK);

        std::vector<std::string> argv_strings = options.argv;
        std::vector<std::string> env_strings = child_environment(options);
        std::vector<char*> argv = c_strings(argv_strings);
        std::vector<char*> envp = c_strings(env_strings);
        Descriptor null(::open("/dev/null", O_RDWR | O_CLOEXEC));
        Descriptor error_file(options.stderr_file.empty()
                                  ? ::open("/dev/null", O_WRONLY | O_CLOEXEC)
                                  : ::open(options.stderr_file.c_str(),
                                           O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        if (null.get() < 0 || error_file.get() < 0) fail("opening the program's streams");
        const bool inherit = options.inherited_fd >= 3;
        const int socket_fd =
            options.given_descriptor >= 0 ? options.given_descriptor : server.get();
        const int in_fd = inherit ? null.get() : socket_fd;
        const int wanted_fd = options.inherited_fd;
        const bool stderr_to_socket = options.stderr_to_socket;
        const char* cwd = options.cwd.empty() ? nullptr : options.cwd.c_str();

        pid = ::fork();
        if (pid < 0) fail("fork");
        if (pid == 0) {
            struct sigaction default_action {};
            default_action.sa_handler = SIG_DFL;
            for (int sig = 1; sig < NSIG; ++sig)
                ::sigaction(sig, &default_action, nullptr);
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            // A session of its own and no controlling terminal, as under a socket launcher.
            ::setsid();
            // Every source above the numbers it goes to first, so no dup2 overwrites another.
            const int socket_copy = ::fcntl(socket_fd, F_DUPFD, 100);
            const int in_copy = ::fcntl(in_fd, F_DUPFD, 100);
            const int error_copy =
                ::fcntl(stderr_to_socket ? socket_fd : error_file.get(), F_DUPFD, 100);
            if (socket_copy < 0 || in_copy < 0 || error_copy < 0) ::_exit(126);
            // dup2 leaves the copy open across exec: that is the inheritance.
            if (inherit && ::dup2(socket_copy, wanted_fd) < 0) ::_exit(126);
            if (::dup2(in_copy, 0) < 0 || ::dup2(in_copy, 1) < 0 || ::dup2(error_copy, 2) < 0) {
                ::_exit(126);
            }
            if (cwd != nullptr && ::chdir(cwd) < 0) ::_exit(126);
            if (inherit) {
                ::close_range(3, static_cast<unsigned>(wanted_fd) - 1, CLOSE_RANGE_CLOEXEC);
                ::close_range(static_cast<unsigned>(wanted_fd) + 1, ~0U, CLOSE_RANGE_CLOEXEC);
            } else {
                ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
            }
            ::execvpe(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        pidfd.reset(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
        if (pidfd.get() < 0) fail("pidfd_open");
        if (options.keep_server_end) server_end = std::move(server);
    }

    void note_exit() {
        if (exit_status) return;
        siginfo_t info{};
        if (::waitid(P_PIDFD, static_cast<id_t>(pidfd.get()), &info, WEXITED | WNOHANG | WNOWAIT) <
                0 ||
            info.si_pid == 0) {
            return;
        }
        exit_status = info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
    }

    void read_available() {
        char buffer[4096];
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
        flush();
    }

    void flush() {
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
                ended = true;
            }
        }
    }

    bool pump(int wait_ms) {
        pollfd fds[2];
        nfds_t count = 0;
        int socket_slot = -1, pid_slot = -1;
        if (!ended) {
            short events = reading ? POLLIN : 0;
            if (!to_server.empty()) events |= POLLOUT;
            if (events != 0) {
                socket_slot = static_cast<int>(count);
                fds[count++] = {socket.get(), events, 0};
            }
        }
        if (!exit_status) {
            pid_slot = static_cast<int>(count);
            fds[count++] = {pidfd.get(), POLLIN, 0};
        }
        if (count == 0) return false;
        const int ready = ::poll(fds, count, wait_ms);
        if (ready < 0 && errno != EINTR) fail("poll");
        if (ready <= 0) return true;
        if (socket_slot >= 0 && fds[socket_slot].revents != 0) read_available();
        if (pid_slot >= 0 && fds[pid_slot].revents != 0) note_exit();
        return true;
    }

    void take_in_pending() {
        for (;;) {
            const std::size_t before = wire;
            if (!ended && (reading || !to_server.empty())) pump(0);
            if (wire == before) break;
        }
        if (!exit_status) note_exit();
    }
};

TelnetSession::TelnetSession(TelnetOptions options) : impl_(std::make_unique<Impl>()) {
    impl_->options = std::move(options);
    if (impl_->options.argv.empty()) throw std::invalid_argument("telnet session: no program");
    impl_->make_emulator();
    impl_->start_child();
}

TelnetSession::~TelnetSession() {
    if (impl_->pid > 0) {
        ::kill(-impl_->pid, SIGKILL);
        ::kill(impl_->pid, SIGKILL);
        int status;
        while (::waitpid(impl_->pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
}

void TelnetSession::send(std::string_view bytes) {
    Impl& s = *impl_;
    s.take_in_pending();
    s.to_server.append(bytes);
    const auto end = Clock::now() + std::chrono::seconds(10);
    s.flush();
    while (!s.to_server.empty() && !s.ended) {
        if (Clock::now() >= end)
            throw std::runtime_error("telnet session: the server takes nothing");
        s.pump(milliseconds_until(end));
        s.flush();
    }
}

void TelnetSession::resize(int rows, int cols) {
    Impl& s = *impl_;
    s.take_in_pending();
    s.options.rows = rows;
    s.options.cols = cols;
    s.reader->resize(rows, cols);
    if (s.we_do[NAWS]) {
        s.send_size();
        send("");
    }
}

bool TelnetSession::wait_until(const std::function<bool(const TelnetSession&)>& ready,
                               std::chrono::milliseconds deadline) {
    Impl& s = *impl_;
    const auto end = Clock::now() + deadline;
    for (;;) {
        s.take_in_pending();
        if (ready(*this)) return true;
        if ((s.ended && s.exit_status) || Clock::now() >= end) return false;
        s.pump(milliseconds_until(end));
    }
}

bool TelnetSession::wait_for_text(std::string_view text, std::chrono::milliseconds deadline) {
    return wait_until(
        [text](const TelnetSession& session) {
            return session.screen_text().find(text) != std::string::npos;
        },
        deadline);
}

std::string TelnetSession::row_text(int row) const {
    return impl_->reader->row_text(row);
}
std::string TelnetSession::screen_text() const {
    return impl_->reader->screen_text();
}
CellView TelnetSession::cell(int row, int col) const {
    return impl_->reader->cell(row, col);
}
int TelnetSession::cursor_row() const {
    return impl_->reader->cursor_row();
}
int TelnetSession::cursor_col() const {
    return impl_->reader->cursor_col();
}
bool TelnetSession::wrote_bottom_right() const {
    return impl_->reader->wrote_bottom_right();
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
    impl_->take_in_pending();
    impl_->reading = !stopped;
}

void TelnetSession::hang_up(bool reset) {
    Impl& s = *impl_;
    if (reset) {
        const linger abort{1, 0};  // closing then sends RST, not FIN
        ::setsockopt(s.socket.get(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    }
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

std::optional<int> TelnetSession::answer_closing_prompt(std::string_view key) {
    for (int tries = 0; tries < 40; ++tries) {
        send(key);
        if (const auto status = wait_exit(std::chrono::milliseconds(500))) return status;
    }
    return std::nullopt;
}

std::optional<int> TelnetSession::wait_exit(std::chrono::milliseconds deadline) {
    Impl& s = *impl_;
    const auto end = Clock::now() + deadline;
    for (;;) {
        s.take_in_pending();
        if (s.exit_status) return s.exit_status;
        if (Clock::now() >= end) return std::nullopt;
        s.pump(milliseconds_until(end));
    }
}

bool TelnetSession::server_end_blocking() const {
    const int flags = ::fcntl(impl_->server_end.get(), F_GETFL);
    return flags >= 0 && (flags & O_NONBLOCK) == 0;
}

bool TelnetSession::server_end_sends_at_once() const {
    int on = 0;
    socklen_t size = sizeof on;
    return ::getsockopt(impl_->server_end.get(), IPPROTO_TCP, TCP_NODELAY, &on, &size) == 0 &&
           on != 0;
}

pid_t TelnetSession::pid() const {
    return impl_->pid;
}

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
