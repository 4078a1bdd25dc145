#include "terminal/keyboard.hpp"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <array>

namespace terminal {

Keyboard::Keyboard(int fd, DecoderOptions options, std::chrono::milliseconds escape_timeout,
                   platform::SignalEvents& signals, std::function<void()> on_resize)
    : fd_(fd),
      decoder_(options),
      escape_timeout_(escape_timeout),
      signals_(signals),
      on_resize_(std::move(on_resize)) {}

void Keyboard::handle_signals() {
    const platform::SignalEvents::Pending pending = signals_.take();
    if (pending.terminate != 0) throw platform::Interrupted{pending.terminate};
    if (pending.resized && on_resize_) on_resize_();
}

void Keyboard::fill(int wait_ms) {
    std::array<pollfd, 2> fds{{{fd_, POLLIN, 0}, {signals_.fd(), POLLIN, 0}}};
    const int ready = ::poll(fds.data(), fds.size(), wait_ms);
    if (ready < 0) {
        if (errno == EINTR) handle_signals();
        return;
    }
    if (fds[1].revents != 0) handle_signals();
    if (fds[0].revents == 0) return;
    std::array<char, 512> bytes{};
    const ssize_t n = ::read(fd_, bytes.data(), bytes.size());
    if (n > 0) {
        decoder_.feed(std::string_view(bytes.data(), static_cast<std::size_t>(n)));
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        throw platform::Interrupted{SIGHUP};  // the terminal has gone away
    }
}

void Keyboard::decode() {
    Key key;
    for (;;) {
        const KeyDecoder::Status status = decoder_.next(key);
        if (status == KeyDecoder::Status::key) {
            partial_since_.reset();
            ready_.push_back(key);
            continue;
        }
        if (status == KeyDecoder::Status::partial) {
            if (!partial_since_) partial_since_ = Clock::now();
            if (Clock::now() - *partial_since_ >= escape_timeout_) {
                decoder_.force();
                partial_since_.reset();
                continue;
            }
        } else {
            partial_since_.reset();
        }
        return;
    }
}

bool Keyboard::key_waiting() {
    if (ready_.empty()) {
        fill(0);
        decode();
    }
    return !ready_.empty();
}

Key Keyboard::read_key() {
    for (;;) {
        decode();
        if (!ready_.empty()) {
            const Key key = ready_.front();
            ready_.pop_front();
            return key;
        }
        int wait_ms = -1;
        if (partial_since_) {
            const auto left =
                escape_timeout_ - std::chrono::duration_cast<std::chrono::milliseconds>(
                                      Clock::now() - *partial_since_);
            wait_ms = static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
        }
        fill(wait_ms);
    }
}

void Keyboard::discard_type_ahead() {
    // Also what the terminal holds beyond the one block a read would take.
    ::tcflush(fd_, TCIFLUSH);
    ready_.clear();
    decoder_.clear();
    partial_since_.reset();
}

}  // namespace terminal
