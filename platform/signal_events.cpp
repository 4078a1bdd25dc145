#include "platform/signal_events.hpp"

#include "platform/write_fully.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>

namespace platform {

namespace {

// Shared with the handlers; written only before they are installed or by them.
// Lock-free atomics, so a handler and the program never see half a change and a flag is taken
// with one exchange.
std::atomic<int> g_terminate{0};
std::atomic<bool> g_resized{false};
std::atomic<bool> g_stop{false};
std::atomic<bool> g_continued{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);
int g_pipe[2] = {-1, -1};

struct CrashText {
    std::array<char, 128> bytes{};
    std::size_t length = 0;

    // A handler that comes in the middle finds the text empty, never half-written.
    void set(const std::string& text) {
        length = 0;
        std::atomic_signal_fence(std::memory_order_seq_cst);
        const std::size_t n = std::min(text.size(), bytes.size());
        std::memcpy(bytes.data(), text.data(), n);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        length = n;
    }
};

struct CrashReset {
    int fd = -1;
    bool restore_modes = false;
    termios modes{};
    CrashText reset;
    CrashText stack_overflow;
    CrashText integer_divide;
    // The main stack's mapping, as far as it may grow.
    std::uintptr_t stack_low = 0;
    std::uintptr_t stack_high = 0;
};
CrashReset g_crash;

// Each ends the run as a hang-up does: lines kept, terminal given back, then the signal's own end.
// These are every signal whose default action ends the process but the crashes and the two
// ignored below; the real-time signals join them at run time, as the C library keeps the first
// few for itself.
constexpr std::array<int, 15> kTerminating{SIGHUP,    SIGINT,  SIGQUIT, SIGTRAP,   SIGUSR1,
                                           SIGUSR2,   SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU,
                                           SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,    SIGSYS};
// A vanished reader is a failed write, and a file-size limit a full disk: both are reported
// where they happen, not by dying.
constexpr std::array<int, 2> kIgnored{SIGPIPE, SIGXFSZ};
constexpr std::array<int, 5> kCrashes{SIGSEGV, SIGBUS, SIGFPE, SIGABRT, SIGILL};
constexpr std::size_t kCrashStackSize = 64 * 1024;
// A frame that does not fit any more faults a little below the stack's lowest page.
constexpr std::uintptr_t kOverflowReach = 1024 * 1024;

void wake() {
    const char byte = 0;
    const int saved = errno;
    [[maybe_unused]] auto n = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

void on_terminate(int signal_number) {
    int none = 0;
    g_terminate.compare_exchange_strong(none, signal_number);
    wake();
}

void on_resize(int) {
    g_resized = true;
    wake();
}

void on_stop(int) {
    g_stop = true;
    wake();
}

void on_continue(int) {
    g_continued = true;
    wake();
}

void write_all(int fd, const CrashText& text) {
    // A caller's socket is left blocking, as its board gave it: one send that does not wait, so
    // a crash never hangs on a caller who has stopped reading.
    if (::send(fd, text.bytes.data(), text.length, MSG_DONTWAIT | MSG_NOSIGNAL) >= 0 ||
        errno != ENOTSOCK) {
        return;
    }
    write_fully(fd, text.bytes.data(), text.length);
}

bool is_stack_overflow(const siginfo_t* info) {
    if (info->si_code <= 0 || g_crash.stack_high == 0) return false;  // sent, not a fault
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    return address < g_crash.stack_high && address + kOverflowReach >= g_crash.stack_low;
}

void on_crash(int signal_number, siginfo_t* info, void*) {
    if (g_crash.fd >= 0) {
        write_all(g_crash.fd, g_crash.reset);
        if (g_crash.restore_modes) ::tcsetattr(g_crash.fd, TCSANOW, &g_crash.modes);
    }
    if (signal_number == SIGSEGV && is_stack_overflow(info)) {
        write_all(1, g_crash.stack_overflow);
    } else if (signal_number == SIGFPE && info->si_code == FPE_INTDIV) {
        write_all(1, g_crash.integer_divide);
    }
    ::_exit(SignalEvents::crash_status);
}

void handle(int signal_number, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(signal_number, &action, nullptr);
}

void handle_crash(int signal_number) {
    struct sigaction action {};
    action.sa_sigaction = on_crash;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    ::sigaction(signal_number, &action, nullptr);
}

// From here the main stack may grow down by its size limit. Asking the thread library instead
// would read the whole memory map from /proc at every start; it is left for a stack without a
// limit.
void note_main_stack() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        g_crash.stack_high = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
        g_crash.stack_low =
            g_crash.stack_high - std::min<std::uintptr_t>(limit.rlim_cur, g_crash.stack_high);
        return;
    }
    pthread_attr_t attributes;
    if (::pthread_getattr_np(::pthread_self(), &attributes) != 0) return;
    void* low = nullptr;
    std::size_t size = 0;
    if (::pthread_attr_getstack(&attributes, &low, &size) == 0) {
        g_crash.stack_low = reinterpret_cast<std::uintptr_t>(low);
        g_crash.stack_high = g_crash.stack_low + size;
    }
    ::pthread_attr_destroy(&attributes);
}

}  // namespace

SignalEvents::SignalEvents() : crash_stack_(new char[kCrashStackSize]) {
    g_terminate = 0;
    g_resized = false;
    g_stop = false;
    g_continued = false;
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) g_pipe[0] = g_pipe[1] = -1;
    for (int s : terminating_signals())
        handle(s, on_terminate);
    handle(SIGWINCH, on_resize);
    handle(SIGTSTP, on_stop);
    handle(SIGCONT, on_continue);

    // A stack overflow leaves no stack to run a handler on: the crash handlers have their own.
    stack_t crash_stack{};
    crash_stack.ss_sp = crash_stack_.get();
    crash_stack.ss_size = kCrashStackSize;
    ::sigaltstack(&crash_stack, nullptr);
    note_main_stack();
    for (int s : kCrashes)
        handle_crash(s);
    for (int s : kIgnored)
        ::signal(s, SIG_IGN);
}

SignalEvents::~SignalEvents() {
    for (int s : terminating_signals())
        ::signal(s, SIG_DFL);
    for (int s : {SIGWINCH, SIGTSTP, SIGCONT})
        ::signal(s, SIG_DFL);
    for (int s : kCrashes)
        ::signal(s, SIG_DFL);
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    ::sigaltstack(&off, nullptr);
    g_crash.fd = -1;
    if (g_pipe[0] >= 0) ::close(g_pipe[0]);
    if (g_pipe[1] >= 0) ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

int SignalEvents::fd() const {
    return g_pipe[0];
}

void SignalEvents::drain() {
    std::array<char, 64> bytes{};
    // A read short of the buffer has emptied the pipe; a byte written after it wakes the next
    // poll.
    while (g_pipe[0] >= 0 &&
           ::read(g_pipe[0], bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size())) {
    }
}

SignalEvents::Pending SignalEvents::take() {
    Pending pending;
    pending.terminate = g_terminate.load();
    pending.resized = g_resized.exchange(false);
    pending.stop = g_stop.exchange(false);
    pending.continued = g_continued.exchange(false);
    return pending;
}

int SignalEvents::terminating() const {
    return g_terminate.load();
}

void SignalEvents::stop_for_real() {
    // The default action of the stop itself, which the kernel also drops for a group that no
    // shell would continue; the handler comes back with the continue, or at once.
    ::signal(SIGTSTP, SIG_DFL);
    ::raise(SIGTSTP);
    handle(SIGTSTP, on_stop);
}

const std::vector<int>& SignalEvents::terminating_signals() {
    static const std::vector<int> signals = [] {
        std::vector<int> all(kTerminating.begin(), kTerminating.end());
        for (int s = SIGRTMIN; s <= SIGRTMAX; ++s)
            all.push_back(s);
        return all;
    }();
    return signals;
}

SignalEvents::BlockedForFork::BlockedForFork() {
    sigset_t all;
    sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, &saved_);
}

SignalEvents::BlockedForFork::~BlockedForFork() {
    ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
}

void SignalEvents::set_crash_reset(int terminal_fd, const std::string& reset_bytes,
                                   const termios* original_modes) {
    g_crash.fd = -1;  // never half-written while a handler could read it
    g_crash.reset.set(reset_bytes);
    g_crash.restore_modes = original_modes != nullptr;
    if (original_modes != nullptr) g_crash.modes = *original_modes;
    g_crash.fd = terminal_fd;
}

void SignalEvents::set_crash_reports(const CrashReports& reports) {
    g_crash.stack_overflow.set(reports.stack_overflow);
    g_crash.integer_divide.set(reports.integer_divide);
}

void SignalEvents::die_by(int signal_number) {
    ::signal(signal_number, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal_number);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(signal_number);
    ::_exit(128 + signal_number);
}

}  // namespace platform
