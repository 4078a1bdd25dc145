/*
 * Starts a program on a new pseudo-terminal, draws what it writes on an emulated screen, and
 * carries keys and the emulator's replies back to it. Output goes from the pty master through
 * read_available into the raw log and, after the optional between filter, into the screen reader.
 * Input queues in to_child until flush_to_child can write it. Waiting happens in pump, which polls
 * the master and the child's end on the caller's thread. Once output_ended is set it stays set,
 * and traffic stops both ways.
 */
#include "tests/terminal/terminal_harness.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "tests/support/descriptor.hpp"
#include "tests/support/polling.hpp"

namespace terminal_test {

std::string build_dir_binary() {
    return ALDORAN_BINARY_PATH;
}
std::string fixtures_dir() {
    return ALDORAN_FIXTURES_DIR;
}

namespace {

using test_support::ChildStart;
using test_support::Clock;
using test_support::Descriptor;
using test_support::milliseconds_until;

// Covers one whole call of type(), counted from when its bytes are queued, not each write.
constexpr std::chrono::seconds input_deadline{10};
constexpr size_t read_chunk = 4096;
// Bound on one pump's reading, so a program that never stops writing still lets
// the caller look at the screen and its deadline.
constexpr size_t read_budget = 64 * 1024;

// Reads errno, so it must be called before anything else can change the failed call's value.
[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error("terminal harness: " + what + ": " + std::strerror(errno));
}

// What a fresh terminal window hands its shell.
struct termios cooked_terminal_modes() {
    // Starts from all zeros, so a flag or control character not set below is off. ONLCR matters to
    // tests that look at raw bytes: a program's "\n" reaches output as "\r\n" while these modes
    // hold.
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

Descriptor open_redirect(const std::string& path, int flags) {
    int fd = ::open(path.empty() ? "/dev/null" : path.c_str(), flags | O_CLOEXEC, 0644);
    if (fd < 0) fail("cannot open " + (path.empty() ? std::string("/dev/null") : path));
    return Descriptor(fd);
}

// A memory file takes input of any length before the program runs, where a pipe would block once
// full with nobody reading.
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
    // The program shares this file offset; left at the end of the data, its first read would
    // report end of file.
    if (::lseek(file.get(), 0, SEEK_SET) < 0) fail("lseek");
    return file;
}

test_support::ScreenReader::Options screen_of(const SessionOptions& options,
                                              std::function<void(std::string_view)> answers) {
    test_support::ScreenReader::Options screen;
    screen.rows = options.rows;
    screen.cols = options.cols;
    screen.answers = std::move(answers);
    return screen;
}

}  // namespace

struct TerminalSession::Impl {
    SessionOptions options;
    // Belongs to the session's base class, which is destroyed after impl_, so the reference stays
    // good for Impl's whole life.
    test_support::ScreenReader& reader;
    // Null until the constructor has started the program; pump and note_exit use it unchecked, so
    // neither may run before that.
    test_support::ChildProcess* child = nullptr;
    Descriptor master;
    // Our own hold on the program's side while it runs: a program that closes 0, 1
    // and 2 and later opens /dev/tty must not look to us like one that has ended.
    Descriptor slave;

    std::string output;
    std::size_t taken = 0;      // every byte read, across clears of `output`
    std::string to_child;       // answers of the emulator and typed keys not yet written
    bool output_ended = false;  // every holder of the terminal's other side has closed it

    Impl(SessionOptions o, test_support::ScreenReader& r) : options(std::move(o)), reader(r) {}

    // Makes the pty and says what the program starts with; the redirections are kept open
    // until it has started.
    ChildStart prepare_child(std::vector<Descriptor>& redirects) {
        if (options.argv.empty()) throw std::runtime_error("terminal harness: no program given");
        ChildStart start;
        start.argv = options.argv;
        start.environment = test_support::small_environment(options.term, options.locale,
                                                            options.env, options.unset_env);
        start.cwd = options.cwd;
        // start.streams holds only the number; ownership moves to the caller's vector, which must
        // outlive the start or the number would name a closed descriptor.
        auto redirect = [&redirects, &start](int fd, Descriptor file) {
            start.streams[fd] = file.get();
            redirects.push_back(std::move(file));
        };
        if (!options.stdin_from_pty) {
            redirect(0, options.stdin_bytes ? bytes_as_file(*options.stdin_bytes)
                                            : open_redirect(options.stdin_file, O_RDONLY));
        }
        if (!options.stdout_to_pty) {
            redirect(1, open_redirect(options.stdout_file, O_WRONLY | O_CREAT | O_TRUNC));
        }
        if (!options.stderr_to_pty) {
            redirect(2, open_redirect(options.stderr_file, O_WRONLY | O_CREAT | O_TRUNC));
        }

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
        ::fcntl(master.get(), F_SETFL, ::fcntl(master.get(), F_GETFL) | O_NONBLOCK);
        start.controlling_terminal = slave.get();
        return start;
    }

    // Acts once: after the exit status is known it returns at once. Until our slave is dropped
    // here, the master cannot report the end of output, even with the program gone.
    void note_exit() {
        if (child->exit_status() || !child->poll_exit()) return;
        // From now on the end of output is the last other holder letting go.
        slave.reset();
    }

    void read_available() {
        char buffer[read_chunk];
        size_t read_now = 0;
        // The budget is checked before each read, so a round can overshoot by less than one chunk:
        // with 65535 bytes read, one more read of up to 4096 is still made.
        while (!output_ended && read_now < read_budget) {
            ssize_t n = ::read(master.get(), buffer, sizeof buffer);
            if (n > 0) {
                const std::string_view piece(buffer, static_cast<size_t>(n));
                output.append(piece);
                // The filter sees pieces as read() cut them, so an escape sequence or a UTF-8
                // character may be split between two calls. The log above keeps the bytes as they
                // were before the filter.
                reader.write(options.between ? options.between(piece) : std::string(piece));
                read_now += static_cast<size_t>(n);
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
        // Drawing may have queued replies from the emulator; they are sent now, without waiting
        // for another poll.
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
        // With the other side gone, queued input can never be delivered; dropping it also lets the
        // loop in type() finish.
        if (output_ended) to_child.clear();
    }

    // Waits up to `wait` for output, room for input or the program's end, and takes
    // in whatever came.
    void pump(int wait_ms) {
        pollfd fds[2];
        nfds_t count = 0;
        int master_slot = -1, pid_slot = -1;
        if (!output_ended) {
            master_slot = static_cast<int>(count);
            short events = POLLIN;
            // Asked for only when something is queued: a pty with room is writable all the time,
            // and poll would return at once in every round.
            if (!to_child.empty()) events |= POLLOUT;
            fds[count++] = {master.get(), events, 0};
        }
        if (!child->exit_status()) {
            pid_slot = static_cast<int>(count);
            fds[count++] = {child->ended_descriptor(), POLLIN, 0};
        }
        // Output has ended and the program's exit is recorded, so poll would only sit out the
        // timeout.
        if (count == 0) return;
        int ready = ::poll(fds, count, wait_ms);
        if (ready < 0 && errno != EINTR) fail("poll");
        if (ready <= 0) return;
        if (master_slot >= 0 && fds[master_slot].revents != 0) read_available();
        if (pid_slot >= 0 && fds[pid_slot].revents != 0) note_exit();
    }

    void take_in_pending() {
        // One pump stops at its budget, so this repeats until a round brings no new bytes.
        while (!output_ended) {
            size_t before = taken;
            pump(0);
            if (taken == before) break;
        }
        // The loop is skipped once output has ended, so the exit is also checked here.
        note_exit();
    }
};

TerminalSession::TerminalSession(SessionOptions options)
    : SessionWaits(screen_of(options,
                             // The emulator's own answers go back to the program as a real
                             // terminal's would.
                             [this](std::string_view bytes) { impl_->to_child.append(bytes); })),
      impl_(std::make_unique<Impl>(std::move(options), screen())) {
    std::vector<Descriptor> redirects;
    start(impl_->prepare_child(redirects));
    impl_->child = &child();
}

// The child is ended while impl_ and these overrides still exist; by the time the base destructor
// runs, both are gone.
TerminalSession::~TerminalSession() {
    end_child();
}

void TerminalSession::take_in_pending() {
    impl_->take_in_pending();
}
void TerminalSession::pump(int wait_ms) {
    impl_->pump(wait_ms);
}
// The program's exit alone is not enough, since a process it left behind may still hold the
// terminal and write to it.
bool TerminalSession::settled() const {
    return impl_->output_ended;
}
bool TerminalSession::output_ended() const {
    return impl_->output_ended;
}
std::size_t TerminalSession::bytes_taken() const {
    return impl_->taken;
}
void TerminalSession::press(std::string_view keys) {
    type(keys);
}

// Pending output is taken in first, so replies the emulator queues for it go out ahead of the new
// keys. Reading continues while keys wait, because a program blocked on a full terminal would
// never get round to its input.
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

const std::string& TerminalSession::output_bytes() const {
    return impl_->output;
}
// Leaves the screen and the count behind bytes_taken() as they are.
void TerminalSession::clear_output_bytes() {
    impl_->output.clear();
}

void TerminalSession::resize(int rows, int cols) {
    Impl& s = *impl_;
    // What was written for the old size is drawn at that size. The emulator is then resized before
    // the kernel is told, so the redraw that SIGWINCH prompts meets a screen of the new size.
    s.take_in_pending();
    s.reader.resize(rows, cols);
    s.options.rows = rows;
    s.options.cols = cols;
    struct winsize size {};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(cols);
    if (::ioctl(s.master.get(), TIOCSWINSZ, &size) < 0) fail("TIOCSWINSZ");
}

void TerminalSession::hang_up() {
    Impl& s = *impl_;
    // Last chance to read: whatever is still in the pty when the master closes is lost to the
    // screen.
    s.take_in_pending();
    s.master.reset();
    s.slave.reset();
    // Set by hand, as no read will report the end any more; it keeps pump and flush_to_child off
    // the closed master.
    s.output_ended = true;
    s.to_child.clear();
}

// Asks the master, so it cannot be used after hang_up().
struct termios TerminalSession::child_terminal_modes() const {
    struct termios modes {};
    // On Linux the master reports the modes of the program's side.
    if (::tcgetattr(impl_->master.get(), &modes) < 0) fail("tcgetattr");
    return modes;
}

}  // namespace terminal_test
