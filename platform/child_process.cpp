#include "platform/child_process.hpp"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform {

namespace {

// How long a stopped child has to end before it is killed.
constexpr std::chrono::milliseconds kGraceToEnd{1000};

}  // namespace

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
    reset(std::exchange(other.fd_, -1));
    return *this;
}

void Descriptor::reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

StartFailure start_failure_of(int error) {
    return error == ENOMEM || error == EAGAIN ? StartFailure::no_memory
                                              : StartFailure::cannot_start;
}

ChildProcess::ChildProcess(pid_t pid) : pid_(pid) {
#ifdef SYS_pidfd_open
    exit_fd_.reset(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
#endif
}

ChildProcess::~ChildProcess() {
    if (!reaped_) stop(SIGKILL, false);
}

bool ChildProcess::ended() {
    if (reaped_) return true;
    int status = 0;
    pid_t done = 0;
    do {
        done = ::waitpid(pid_, &status, WNOHANG);
    } while (done < 0 && errno == EINTR);
    // ECHILD: someone else has reaped it; it has ended all the same.
    if (done == pid_ || (done < 0 && errno == ECHILD)) reaped_ = true;
    return reaped_;
}

void ChildProcess::stop(int signal_number, bool whole_group) {
    if (ended()) return;
    ::kill(whole_group ? -pid_ : pid_, signal_number);
    if (signal_number != SIGKILL) ::kill(whole_group ? -pid_ : pid_, SIGCONT);
    const auto deadline = std::chrono::steady_clock::now() + kGraceToEnd;
    while (!ended() && std::chrono::steady_clock::now() < deadline) {
        pollfd p{exit_fd_.get(), POLLIN, 0};
        ::poll(&p, exit_fd_ ? 1 : 0, exit_fd_ ? 50 : 10);
    }
    if (ended()) return;
    ::kill(whole_group ? -pid_ : pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
}

}  // namespace platform
