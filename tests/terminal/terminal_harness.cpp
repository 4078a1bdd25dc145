#include "tests/terminal/terminal_harness.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace terminal_test {

std::string build_dir_binary() {
    return ALDORAN_BINARY_PATH;
}
std::string fixtures_dir() {
    return ALDORAN_FIXTURES_DIR;
}

namespace {

using Clock = std::chrono::steady_clock;

// How long the terminal must stay quiet, once the program has ended, before a
// descendant that keeps it open is taken to have nothing more to say.
constexpr std::chrono::milliseconds quiet_after_exit{200};
constexpr std::chrono::seconds input_deadline{10};
constexpr size_t read_chunk = 4096;
// Bound on one pump's reading, so a program that never stops writing still lets
// the caller look at the screen and its deadline.
constexpr size_t read_budget = 64 * 1024;

[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error("terminal harness: " + what + ": " + std::strerror(errno));
}

int milliseconds_until(Clock::time_point end) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, INT_MAX));
}

// What a fresh terminal window hands its shell.
struct termios cooked_terminal_modes() {
    struct termios modes {};
    modes.c_iflag = ICRNL | IXON | IUTF8;
    modes.c_oflag = OPOST | ONLCR;
    modes.c_cflag = CS8 | CREAD | HUPCL;
    modes.c_lflag = ISIG | ICANON | ECHO | ECHOE | ECHOK | ECHOCTL | ECHOKE | IEXTEN;
    modes.c_cc[VINTR] = 0x03;
    modes.c_cc[VQUIT] = 0x1C;
    modes.c_cc[VERASE] = 0x7F;
    modes.c_cc[VKILL] = 0x15;
    modes.c_cc[VEOF] = 0x04;
    modes.c_cc[VSTART] = 0x11;
    modes.c_cc[VSTOP] = 0x13;
    modes.c_cc[VSUSP] = 0x1A;
    modes.c_cc[VREPRINT] = 0x12;
    modes.c_cc[VWERASE] = 0x17;
    modes.c_cc[VLNEXT] = 0x16;
    modes.c_cc[VDISCARD] = 0x0F;
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    cfsetispeed(&modes, B38400);
    cfsetospeed(&modes, B38400);
    return modes;
}

std::vector<std::string> child_environment(const SessionOptions& options) {
    std::vector<std::pair<std::string, std::string>> vars;
    auto set = [&vars](const std::string& name, const std::string& value) {
        auto it = std::find_if(vars.begin(), vars.end(),
                               [&name](const auto& var) { return var.first == name; });
        if (it == vars.end()) {
            vars.emplace_back(name, value);
        } else {
            it->second = value;
        }
    };
    // The sanitizers' options reach the program too, so a sanitizer build reports into the same
    // place, with the same exit, from the program as from the tests.
    for (const char* name :
         {"PATH", "HOME", "TMPDIR", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
        if (const char* value = std::getenv(name)) set(name, value);
    }
    if (!options.term.empty()) set("TERM", options.term);
    if (!options.locale.empty()) set("LC_ALL", options.locale);
    for (const auto& [name, value] : options.env)
        set(name, value);
    for (const auto& name : options.unset_env) {
        std::erase_if(vars, [&name](const auto& var) { return var.first == name; });
    }
    std::vector<std::string> result;
    for (const auto& [name, value] : vars)
        result.push_back(name + "=" + value);
    return result;
}

std::vector<char*> c_strings(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (auto& s : strings)
        pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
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

Descriptor open_redirect(const std::string& path, int flags) {
    int fd = ::open(path.empty() ? "/dev/null" : path.c_str(), flags | O_CLOEXEC, 0644);
    if (fd < 0) fail("cannot open " + (path.empty() ? std::string("/dev/null") : path));
    return Descriptor(fd);
}

Descriptor bytes_as_file(const std::string& bytes) {
    Descriptor file(memfd_create("terminal-test-stdin", MFD_CLOEXEC));
    if (file.get() < 0) fail("memfd_create");
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(file.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail("writing standard input");
        done += static_cast<size_t>(n);
    }
    if (::lseek(file.get(), 0, SEEK_SET) < 0) fail("lseek");
    return file;
}

// What the child reports through the close-on-exec pipe when it cannot start.
struct StartFailure {
    int step;
    int error;
};
enum StartStep { step_terminal = 1, step_redirect, step_chdir, step_exec };

}  // namespace

struct TerminalSession::Impl {
    SessionOptions options;
    pid_t pid = -1;
    Descriptor master;
    // Our own hold on the program's side while it runs: a program that closes 0, 1
    // and 2 and later opens /dev/tty must not look to us like one that has ended.
    Descriptor slave;
    Descriptor pidfd;
    std::unique_ptr<ScreenReader> reader;

    std::string output;
    std::string to_child;       // answers of the emulator and typed keys not yet written
    bool output_ended = false;  // every holder of the terminal's other side has closed it
    std::optional<int> exit_status;

    void make_emulator() {
        ScreenReader::Options reading;
        reading.rows = options.rows;
        reading.cols = options.cols;
        // The emulator's own answers go back to the program as a real terminal's would.
        reading.answers = [this](std::string_view bytes) { to_child.append(bytes); };
        reader = std::make_unique<ScreenReader>(std::move(reading));
    }

    void start_child() {
        if (options.argv.empty()) throw std::runtime_error("terminal harness: no program given");
        std::vector<std::string> argv_strings = options.argv;
        std::vector<std::string> env_strings = child_environment(options);
        std::vector<char*> argv = c_strings(argv_strings);
        std::vector<char*> envp = c_strings(env_strings);

        Descriptor stdin_redirect;
        if (!options.stdin_from_pty) {
            stdin_redirect = options.stdin_bytes ? bytes_as_file(*options.stdin_bytes)
                                                 : open_redirect(options.stdin_file, O_RDONLY);
        }
        Descriptor stdout_redirect, stderr_redirect;
        if (!options.stdout_to_pty) {
            stdout_redirect = open_redirect(options.stdout_file, O_WRONLY | O_CREAT | O_TRUNC);
        }
        if (!options.stderr_to_pty) {
            stderr_redirect = open_redirect(options.stderr_file, O_WRONLY | O_CREAT | O_TRUNC);
        }

        int report_pipe[2];
        if (::pipe2(report_pipe, O_CLOEXEC) < 0) fail("pipe2");
        Descriptor report_read(report_pipe[0]);
        Descriptor report_write(report_pipe[1]);

        struct termios modes = cooked_terminal_modes();
        struct winsize size {};
        size.ws_row = static_cast<unsigned short>(options.rows);
        size.ws_col = static_cast<unsigned short>(options.cols);

        int master_fd = -1, slave_fd = -1;
        if (::openpty(&master_fd, &slave_fd, nullptr, &modes, &size) < 0) fail("openpty");
        master.reset(master_fd);
        slave.reset(slave_fd);
        ::fcntl(master.get(), F_SETFD, FD_CLOEXEC);
        ::fcntl(slave.get(), F_SETFD, FD_CLOEXEC);
        pid = ::fork();
        if (pid < 0) fail("fork");
        if (pid == 0) {
            run_child(argv.data(), envp.data(), stdin_redirect.get(), stdout_redirect.get(),
                      stderr_redirect.get(), report_write.get());
        }
        report_write.reset();
        ::fcntl(master.get(), F_SETFL, ::fcntl(master.get(), F_GETFL) | O_NONBLOCK);

        StartFailure failure{};
        ssize_t got;
        do {
            got = ::read(report_read.get(), &failure, sizeof failure);
        } while (got < 0 && errno == EINTR);
        if (got > 0) {
            int status;
            ::waitpid(pid, &status, 0);
            pid = -1;
            errno = failure.error;
            switch (failure.step) {
                case step_terminal:
                    fail("making the pty the controlling terminal");
                case step_redirect:
                    fail("redirecting the standard streams of " + options.argv[0]);
                case step_chdir:
                    fail("changing to " + options.cwd);
                default:
                    fail("starting " + options.argv[0]);
            }
        }
        // Through syscall(): this C library's <sys/pidfd.h> lacks C++ linkage.
        pidfd.reset(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
        if (pidfd.get() < 0) {
            int error = errno;
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            pid = -1;
            errno = error;
            fail("pidfd_open");
        }
    }

    // Only async-signal-safe calls from here to exec.
    [[noreturn]] void run_child(char* const* argv, char* const* envp, int stdin_fd, int stdout_fd,
                                int stderr_fd, int report_fd) {
        // The test runner's ignored or blocked signals must not reach the program.
        struct sigaction default_action {};
        default_action.sa_handler = SIG_DFL;
        for (int sig = 1; sig < NSIG; ++sig)
            ::sigaction(sig, &default_action, nullptr);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);

        auto report = [report_fd](int step) {
            StartFailure failure{step, errno};
            ssize_t ignored = ::write(report_fd, &failure, sizeof failure);
            (void)ignored;
            ::_exit(127);
        };
        // A new session whose controlling terminal is the pty, on 0, 1 and 2.
        if (::setsid() < 0 || ::ioctl(slave.get(), TIOCSCTTY, 0) < 0) report(step_terminal);
        for (int fd = 0; fd <= 2; ++fd) {
            if (::dup2(slave.get(), fd) < 0) report(step_terminal);
        }
        if (stdin_fd >= 0 && ::dup2(stdin_fd, 0) < 0) report(step_redirect);
        if (stdout_fd >= 0 && ::dup2(stdout_fd, 1) < 0) report(step_redirect);
        if (stderr_fd >= 0 && ::dup2(stderr_fd, 2) < 0) report(step_redirect);
        if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) < 0) report(step_chdir);
        // Nothing the test process holds open leaks into the program.
        ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
        ::execvpe(argv[0], argv, envp);
        report(step_exec);
        ::_exit(127);
    }

    void note_exit() {
        if (exit_status) return;
        siginfo_t info{};
        // WNOWAIT leaves the zombie in place: it keeps the process group's id from
        // being reused until the destructor has signalled the group and reaped it.
        if (::waitid(P_PIDFD, static_cast<id_t>(pidfd.get()), &info, WEXITED | WNOHANG | WNOWAIT) <
                0 ||
            info.si_pid == 0) {
            return;
        }
        exit_status = info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
        // From now on the end of output is the last other holder letting go.
        slave.reset();
    }

    void read_available() {
        char buffer[read_chunk];
        size_t taken = 0;
        while (!output_ended && taken < read_budget) {
            ssize_t n = ::read(master.get(), buffer, sizeof buffer);
            if (n > 0) {
                const std::string_view piece(buffer, static_cast<size_t>(n));
                output.append(piece);
                reader->write(options.between ? options.between(piece) : std::string(piece));
                taken += static_cast<size_t>(n);
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else if (n < 0 && errno == EAGAIN) {
                break;
            } else {
                // Linux answers EIO once every descriptor of the other side is closed
                // and what they wrote has been read.
                output_ended = true;
            }
        }
        flush_to_child();
    }

    void flush_to_child() {
        while (!to_child.empty() && !output_ended) {
            ssize_t n = ::write(master.get(), to_child.data(), to_child.size());
            if (n > 0) {
                to_child.erase(0, static_cast<size_t>(n));
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else if (n < 0 && errno == EAGAIN) {
                return;
            } else {
                break;
            }
        }
        if (output_ended) to_child.clear();
    }

    // Waits up to `wait` for output, room for input or the program's end, and takes
    // in whatever came. Returns false when nothing is left to wait for.
    bool pump(int wait_ms) {
        pollfd fds[2];
        nfds_t count = 0;
        int master_slot = -1, pid_slot = -1;
        if (!output_ended) {
            master_slot = static_cast<int>(count);
            short events = POLLIN;
            if (!to_child.empty()) events |= POLLOUT;
            fds[count++] = {master.get(), events, 0};
        }
        if (!exit_status) {
            pid_slot = static_cast<int>(count);
            fds[count++] = {pidfd.get(), POLLIN, 0};
        }
        if (count == 0) return false;
        int ready = ::poll(fds, count, wait_ms);
        if (ready < 0 && errno != EINTR) fail("poll");
        if (ready <= 0) return true;
        if (master_slot >= 0 && fds[master_slot].revents != 0) read_available();
        if (pid_slot >= 0 && fds[pid_slot].revents != 0) note_exit();
        return true;
    }

    void take_in_pending() {
        while (!output_ended) {
            size_t before = output.size();
            pump(0);
            if (output.size() == before) break;
        }
        if (!exit_status) note_exit();
    }
};

TerminalSession::TerminalSession(SessionOptions options) : impl_(std::make_unique<Impl>()) {
    impl_->options = std::move(options);
    impl_->make_emulator();
    impl_->start_child();
}

TerminalSession::~TerminalSession() {
    if (impl_->pid > 0) {
        // The unreaped leader keeps the group's id ours, so this reaches only the
        // program and what it started.
        ::kill(-impl_->pid, SIGKILL);
        ::kill(impl_->pid, SIGKILL);
        int status;
        while (::waitpid(impl_->pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
}

void TerminalSession::type(std::string_view bytes) {
    Impl& s = *impl_;
    s.take_in_pending();
    s.to_child.append(bytes);
    auto end = Clock::now() + input_deadline;
    s.flush_to_child();
    while (!s.to_child.empty() && !s.output_ended) {
        if (Clock::now() >= end) {
            throw std::runtime_error("terminal harness: the program does not take typed input");
        }
        s.pump(milliseconds_until(end));
        s.flush_to_child();
    }
}

bool TerminalSession::wait_until(const std::function<bool(const TerminalSession&)>& ready,
                                 std::chrono::milliseconds deadline) {
    Impl& s = *impl_;
    auto end = Clock::now() + deadline;
    for (;;) {
        s.take_in_pending();
        if (ready(*this)) return true;
        if (s.output_ended || Clock::now() >= end) return false;
        s.pump(milliseconds_until(end));
    }
}

bool TerminalSession::wait_for_text(std::string_view text, std::chrono::milliseconds deadline) {
    return wait_until(
        [text](const TerminalSession& session) {
            return session.screen_text().find(text) != std::string::npos;
        },
        deadline);
}

std::string TerminalSession::row_text(int row) const {
    return impl_->reader->row_text(row);
}
std::string TerminalSession::screen_text() const {
    return impl_->reader->screen_text();
}
CellView TerminalSession::cell(int row, int col) const {
    return impl_->reader->cell(row, col);
}
int TerminalSession::rows() const {
    return impl_->options.rows;
}
int TerminalSession::cols() const {
    return impl_->options.cols;
}
int TerminalSession::cursor_row() const {
    return impl_->reader->cursor_row();
}
int TerminalSession::cursor_col() const {
    return impl_->reader->cursor_col();
}
bool TerminalSession::cursor_visible() const {
    return impl_->reader->cursor_visible();
}
bool TerminalSession::cursor_blink() const {
    return impl_->reader->cursor_blink();
}
int TerminalSession::cursor_shape() const {
    return impl_->reader->cursor_shape();
}
bool TerminalSession::alternate_screen() const {
    return impl_->reader->alternate_screen();
}

std::optional<int> TerminalSession::wait_exit(std::chrono::milliseconds deadline) {
    Impl& s = *impl_;
    auto end = Clock::now() + deadline;
    for (;;) {
        s.take_in_pending();
        if (s.exit_status && s.output_ended) return s.exit_status;
        if (Clock::now() >= end) return std::nullopt;
        if (s.exit_status) {
            // Someone else still holds the terminal: stop once it stays quiet.
            size_t before = s.output.size();
            auto quiet_end = std::min(end, Clock::now() + quiet_after_exit);
            while (!s.output_ended && s.output.size() == before && Clock::now() < quiet_end) {
                s.pump(milliseconds_until(quiet_end));
            }
            if (!s.output_ended && s.output.size() == before) return s.exit_status;
            continue;
        }
        s.pump(milliseconds_until(end));
    }
}

std::optional<int> TerminalSession::answer_closing_prompt(std::string_view key) {
    if (!wait_for_text("Hit any key to return to system", std::chrono::seconds(20))) {
        return std::nullopt;
    }
    type(key);
    return wait_exit(std::chrono::seconds(20));
}

bool TerminalSession::exited() const {
    return impl_->exit_status.has_value();
}

const std::string& TerminalSession::output_bytes() const {
    return impl_->output;
}
void TerminalSession::clear_output_bytes() {
    impl_->output.clear();
}

void TerminalSession::resize(int rows, int cols) {
    Impl& s = *impl_;
    s.take_in_pending();
    s.reader->resize(rows, cols);
    s.options.rows = rows;
    s.options.cols = cols;
    struct winsize size {};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(cols);
    if (::ioctl(s.master.get(), TIOCSWINSZ, &size) < 0) fail("TIOCSWINSZ");
}

void TerminalSession::hang_up() {
    Impl& s = *impl_;
    s.take_in_pending();
    s.master.reset();
    s.slave.reset();
    s.output_ended = true;
    s.to_child.clear();
}

struct termios TerminalSession::child_terminal_modes() const {
    struct termios modes {};
    // On Linux the master reports the modes of the program's side.
    if (::tcgetattr(impl_->master.get(), &modes) < 0) fail("tcgetattr");
    return modes;
}

pid_t TerminalSession::pid() const {
    return impl_->pid;
}

}  // namespace terminal_test
