#include "platform/event_loop.hpp"

#include <errno.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "platform/job_control.hpp"

namespace platform {

namespace {

using std::chrono::milliseconds;

// What a blocking pipe takes at once when it is ready; larger writes could block half-way.
constexpr std::size_t kBlockingChunk = PIPE_BUF;

int poll_timeout(std::optional<EventLoop::Clock::time_point> deadline) {
    if (!deadline) return -1;
    const auto left = std::chrono::ceil<milliseconds>(*deadline - EventLoop::Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, INT_MAX));
}

}  // namespace

EventLoop::EventLoop(SignalEvents& signals, milliseconds stall_limit)
    : signals_(signals), stall_limit_(stall_limit) {}

void EventLoop::set_listener(Listener listener) {
    listener_ = std::move(listener);
}

void EventLoop::post(Event event) {
    posted_.push_back(std::move(event));
}

void EventLoop::add_buffered_output(BufferedOutput& output) {
    buffered_.push_back(&output);
}

void EventLoop::remove_buffered_output(BufferedOutput& output) {
    std::erase(buffered_, &output);
}

void EventLoop::flush_outputs() {
    for (BufferedOutput* output : buffered_)
        output->flush();
}

int EventLoop::ending_signal() {
    if (const int s = signals_.terminating(); s != 0) return s;
    return hung_up_ ? SIGHUP : 0;
}

void EventLoop::deliver(const Event& event) {
    if (listener_) listener_(event);
}

int EventLoop::look_at_signals(Signals signals) {
    if (signals == Signals::ignore) return 0;
    SignalEvents::Pending pending = signals_.take();
    if (pending.terminate != 0) {
        if (!terminate_seen_) terminate_seen_ = Clock::now();
        return pending.terminate;
    }
    resize_waiting_ = resize_waiting_ || pending.resized;
    // A stop that nobody would continue is ignored: the run goes on.
    if (pending.stop && !stops_ignored_ && stop_would_be_continued()) {
        deliver(Event::of(Event::Kind::stopping));
        SignalEvents::stop_for_real();
        // Here once continued; the continue's own flag is this one.
        const SignalEvents::Pending after = signals_.take();
        resize_waiting_ = resize_waiting_ || after.resized;
        if (after.terminate != 0) {
            if (!terminate_seen_) terminate_seen_ = Clock::now();
            return after.terminate;
        }
        pending.continued = true;
    }
    if (pending.continued) deliver(Event::of(Event::Kind::continued));
    // Posted events and the resize wait for someone to act on them.
    if (listener_) {
        std::vector<Event> posted;
        posted.swap(posted_);
        for (const Event& event : posted)
            deliver(event);
        if (resize_waiting_) {
            resize_waiting_ = false;
            deliver(Event::of(Event::Kind::resized));
        }
    }
    // The listener's writes wait on the self-pipe too and empty it: a terminating signal that
    // came meanwhile is known by its flag alone, and the poll after this would never see it.
    if (const int s = signals_.terminating(); s != 0) {
        if (!terminate_seen_) terminate_seen_ = Clock::now();
        return s;
    }
    return 0;
}

Event EventLoop::wait(std::span<const Watch> watches, std::optional<Clock::time_point> deadline,
                      Signals signals) {
    // Buffered output goes out once the wait would block: input that is there already is taken
    // first, so output keeps its large blocks while input streams in.
    ++waits_;
    bool flushed = signals == Signals::ignore ||
                   std::none_of(buffered_.begin(), buffered_.end(),
                                [](const BufferedOutput* output) { return output->pending(); });
    std::vector<pollfd> fds;
    fds.reserve(watches.size() + 1);
    for (;;) {
        if (signals == Signals::act) {
            if (hung_up_) return Event::of(Event::Kind::hang_up);
            if (const int s = look_at_signals(signals); s != 0) {
                return Event::terminated_by(s);
            }
            // The listener's repaint may have found the console gone.
            if (hung_up_) return Event::of(Event::Kind::hang_up);
        }
        fds.clear();
        const bool watch_signals = signals == Signals::act && signals_.fd() >= 0;
        if (watch_signals) fds.push_back({signals_.fd(), POLLIN, 0});
        for (const Watch& w : watches) {
            const short wanted =
                static_cast<short>((w.read ? POLLIN : 0) | (w.write ? POLLOUT : 0));
            fds.push_back({w.fd, wanted, 0});
        }
        const int ready = ::poll(fds.data(), fds.size(), flushed ? poll_timeout(deadline) : 0);
        if (ready < 0) {
            if (errno == EINTR) continue;  // the signals are looked at first thing
            return Event::of(Event::Kind::hang_up);
        }
        if (ready == 0 && !flushed) {
            flush_outputs();
            flushed = true;
            continue;
        }
        if (ready == 0) {
            if (!deadline || Clock::now() >= *deadline) return Event::of(Event::Kind::timed_out);
            continue;
        }
        if (watch_signals && fds[0].revents != 0) {
            // Drained before the flags are looked at, so a signal after this wakes a poll again.
            signals_.drain();
            continue;
        }
        const std::size_t first = watch_signals ? 1 : 0;
        for (std::size_t i = first; i < fds.size(); ++i) {
            const Watch& w = watches[i - first];
            const short got = fds[i].revents;
            // A far end that has gone is read to its end first: what it sent before still counts.
            if (w.read && (got & (POLLIN | POLLHUP)) != 0) {
                return Event::of(Event::Kind::readable, w.fd);
            }
            if (w.write && (got & POLLOUT) != 0) {
                return Event::of(Event::Kind::writable, w.fd);
            }
            if ((got & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
                return Event::of(Event::Kind::hang_up, w.fd);
            }
        }
    }
}

EventLoop::Clock::time_point EventLoop::give_up_at(Clock::time_point last_progress,
                                                   milliseconds stall_limit, milliseconds grace) {
    auto at = last_progress + stall_limit;
    if (!terminate_seen_ && signals_.terminating() != 0) terminate_seen_ = Clock::now();
    if (terminate_seen_) at = std::min(at, *terminate_seen_ + grace);
    return at;
}

EventLoop::WriteOutcome EventLoop::write(int fd, std::string_view bytes, bool may_block) {
    return write(fd, bytes, may_block, stall_limit_);
}

EventLoop::WriteOutcome EventLoop::write(int fd, std::string_view bytes, bool may_block,
                                         milliseconds stall_limit, milliseconds grace) {
    return write_by(Call::write, fd, bytes, may_block, stall_limit, grace);
}

EventLoop::WriteOutcome EventLoop::send(int fd, std::string_view bytes) {
    return write_by(Call::send, fd, bytes, false, stall_limit_, grace_after_terminate);
}

EventLoop::WriteOutcome EventLoop::write_by(Call call, int fd, std::string_view bytes,
                                            bool may_block, milliseconds stall_limit,
                                            milliseconds grace) {
    auto last_progress = Clock::now();
    // Waits until the descriptor takes bytes; false when it is time to give up.
    auto writable = [&]() -> std::optional<WriteOutcome> {
        for (;;) {
            const auto give_up = give_up_at(last_progress, stall_limit, grace);
            std::array<pollfd, 2> fds{{{fd, POLLOUT, 0}, {signals_.fd(), POLLIN, 0}}};
            const nfds_t count = signals_.fd() >= 0 ? 2 : 1;
            const int ready = ::poll(fds.data(), count, poll_timeout(give_up));
            if (ready < 0 && errno != EINTR) return WriteOutcome::hung_up;
            // Only a terminating signal matters here; the rest waits for the next wait.
            if (count == 2 && fds[1].revents != 0) signals_.drain();
            if ((fds[0].revents & POLLOUT) != 0) return std::nullopt;
            if ((fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
                return WriteOutcome::hung_up;
            }
            if (ready == 0 && Clock::now() >= give_up_at(last_progress, stall_limit, grace)) {
                return terminate_seen_ ? WriteOutcome::cut_short : WriteOutcome::hung_up;
            }
        }
    };
    while (!bytes.empty()) {
        if (may_block) {
            if (const auto outcome = writable()) return *outcome;
        }
        const std::size_t chunk = may_block ? std::min(bytes.size(), kBlockingChunk) : bytes.size();
        const ssize_t n = call == Call::send
                              ? ::send(fd, bytes.data(), chunk, MSG_DONTWAIT | MSG_NOSIGNAL)
                              : ::write(fd, bytes.data(), chunk);
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            last_progress = Clock::now();
        } else if (n < 0 && errno == EINTR) {
            if (Clock::now() >= give_up_at(last_progress, stall_limit, grace)) {
                return terminate_seen_ ? WriteOutcome::cut_short : WriteOutcome::hung_up;
            }
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (const auto outcome = writable()) return *outcome;
        } else {
            return WriteOutcome::hung_up;
        }
    }
    return WriteOutcome::written;
}

}  // namespace platform
