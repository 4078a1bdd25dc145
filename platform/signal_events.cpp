#include "platform/signal_events.hpp"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace platform {

namespace {

// Shared with the handlers; written only before they are installed or by them.
volatile sig_atomic_t g_terminate = 0;
volatile sig_atomic_t g_resized = 0;
int g_pipe[2] = {-1, -1};

struct CrashReset {
    int fd = -1;
    bool restore_modes = false;
    termios modes{};
    std::array<char, 128> bytes{};
    std::size_t length = 0;
};
CrashReset g_crash;

constexpr std::array<int, 3> kTerminating{SIGHUP, SIGTERM, SIGINT};
constexpr std::array<int, 5> kCrashes{SIGSEGV, SIGBUS, SIGFPE, SIGABRT, SIGILL};

void wake() {
    const char byte = 0;
    const int saved = errno;
    [[maybe_unused]] auto n = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

void on_terminate(int signal_number) {
    if (g_terminate == 0) g_terminate = signal_number;
    wake();
}

void on_resize(int) {
    g_resized = 1;
    wake();
}

void on_crash(int signal_number) {
    if (g_crash.fd >= 0) {
        [[maybe_unused]] auto n = ::write(g_crash.fd, g_crash.bytes.data(), g_crash.length);
        if (g_crash.restore_modes) ::tcsetattr(g_crash.fd, TCSANOW, &g_crash.modes);
    }
    ::signal(signal_number, SIG_DFL);
    ::raise(signal_number);
}

void handle(int signal_number, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(signal_number, &action, nullptr);
}

}  // namespace

SignalEvents::SignalEvents() {
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) g_pipe[0] = g_pipe[1] = -1;
    for (int s : kTerminating)
        handle(s, on_terminate);
    handle(SIGWINCH, on_resize);
    for (int s : kCrashes)
        handle(s, on_crash);
    // A vanished reader of standard output is an ignored write failure, not a reason to die.
    ::signal(SIGPIPE, SIG_IGN);
}

SignalEvents::~SignalEvents() {
    for (int s : kTerminating)
        ::signal(s, SIG_DFL);
    ::signal(SIGWINCH, SIG_DFL);
    for (int s : kCrashes)
        ::signal(s, SIG_DFL);
    g_crash.fd = -1;
    if (g_pipe[0] >= 0) ::close(g_pipe[0]);
    if (g_pipe[1] >= 0) ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

int SignalEvents::fd() const {
    return g_pipe[0];
}

SignalEvents::Pending SignalEvents::take() {
    std::array<char, 64> drain{};
    while (g_pipe[0] >= 0 && ::read(g_pipe[0], drain.data(), drain.size()) > 0) {
    }
    Pending pending;
    pending.terminate = g_terminate;
    pending.resized = g_resized != 0;
    g_resized = 0;
    return pending;
}

void SignalEvents::put_back_resize() {
    g_resized = 1;
    wake();
}

void SignalEvents::set_crash_reset(int terminal_fd, const std::string& reset_bytes,
                                   const termios* original_modes) {
    g_crash.fd = -1;  // never half-written while a handler could read it
    g_crash.length = std::min(reset_bytes.size(), g_crash.bytes.size());
    std::memcpy(g_crash.bytes.data(), reset_bytes.data(), g_crash.length);
    g_crash.restore_modes = original_modes != nullptr;
    if (original_modes != nullptr) g_crash.modes = *original_modes;
    g_crash.fd = terminal_fd;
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
