#include "platform/standard_streams.hpp"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/interrupted.hpp"

namespace platform {

namespace {

// Bytes collected before they are written without waiting for the next wait.
constexpr std::size_t kBlock = 64 * 1024;

}  // namespace

void open_missing_standard_descriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        // The lowest free number is this one, as the ones below are open by now.
        const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) ::close(opened);
    }
}

StandardOutput::StandardOutput(EventLoop& loop, int fd) : loop_(loop), fd_(fd) {
    struct stat status {};
    const int flags = ::fcntl(fd_, F_GETFL);
    // A file never makes a write wait; a pipe, socket or terminal in blocking mode may.
    if (::fstat(fd_, &status) == 0 && S_ISREG(status.st_mode)) {
        may_block_ = false;
    } else {
        may_block_ = flags < 0 || (flags & O_NONBLOCK) == 0;
    }
    loop_.add_buffered_output(*this);
}

StandardOutput::~StandardOutput() {
    flush();
    loop_.remove_buffered_output(*this);
}

void StandardOutput::write(std::string_view bytes) {
    if (gone_) return;
    pending_.append(bytes);
    if (pending_.size() >= kBlock) flush();
}

void StandardOutput::flush() {
    if (pending_.empty() || gone_) return;
    const EventLoop::WriteOutcome outcome = loop_.write(fd_, pending_, may_block_);
    if (outcome != EventLoop::WriteOutcome::written) gone_ = true;
    if (outcome == EventLoop::WriteOutcome::hung_up) loop_.note_hang_up();
    pending_.clear();
}

std::optional<std::uint8_t> StandardInput::read_byte() {
    while (next_ == end_) {
        if (ended_) return std::nullopt;
        const Event event = loop_.wait_for(Watch{fd_});
        if (event.kind == Event::Kind::terminate) throw Interrupted{event.signal_number};
        if (event.kind == Event::Kind::hang_up && event.fd != fd_) throw Interrupted{SIGHUP};
        if (event.kind == Event::Kind::timed_out) continue;
        const ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
        if (n > 0) {
            next_ = 0;
            end_ = static_cast<std::size_t>(n);
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
            ended_ = true;
        }
    }
    return static_cast<std::uint8_t>(buffer_[next_++]);
}

}  // namespace platform
