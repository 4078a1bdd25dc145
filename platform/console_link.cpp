#include "platform/console_link.hpp"

#include <errno.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <utility>

#include "platform/socket.hpp"

namespace platform {

namespace {

// A caller who keeps sending cannot hold the program in the discard: what comes after these
// reads is type-ahead for later.
constexpr int kMostDiscardedReads = 64;

}  // namespace

ConsoleLink::ConsoleLink(EventLoop& loop, Descriptors descriptors, LinkCodec& codec, Descriptor log)
    : loop_(loop), fds_(descriptors), codec_(codec), log_(std::move(log)) {
    send_raw(codec_.greeting());
}

bool ConsoleLink::receive(std::string& keys) {
    std::array<char, 4096> bytes{};
    const ssize_t n = fds_.socket ? ::recv(fds_.input, bytes.data(), bytes.size(), MSG_DONTWAIT)
                                  : ::read(fds_.input, bytes.data(), bytes.size());
    drained_at_wait_.reset();
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) drained_at_wait_ = loop_.waits();
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    if (n <= 0) return false;
    LinkCodec::Decoded decoded;
    codec_.decode(std::string_view(bytes.data(), static_cast<std::size_t>(n)), decoded);
    // Only keys keep a caller's time alive: protocol traffic alone, such as keep-alives, is
    // nobody at the keyboard.
    if (!decoded.keys.empty()) last_key_ = EventLoop::Clock::now();
    keys.append(decoded.keys);
    send_raw(decoded.replies);
    if (decoded.window) {
        Event resized = Event::of(Event::Kind::resized);
        resized.size = decoded.window;
        loop_.post(std::move(resized));
    }
    if (decoded.terminal_type) {
        Event named = Event::of(Event::Kind::terminal_type);
        named.text = *decoded.terminal_type;
        loop_.post(std::move(named));
    }
    if (decoded.binary_refused) loop_.post(Event::of(Event::Kind::binary_refused));
    if (decoded.are_you_there) loop_.post(Event::of(Event::Kind::are_you_there));
    if (decoded.ansi_confirmed) loop_.post(Event::of(Event::Kind::ansi_confirmed));
    // What the read posted is for the listener before the next frame: only a wait hands it on.
    const bool posted = decoded.window || decoded.terminal_type || decoded.binary_refused ||
                        decoded.are_you_there || decoded.ansi_confirmed;
    if (static_cast<std::size_t>(n) < bytes.size() && !posted) drained_at_wait_ = loop_.waits();
    return true;
}

void ConsoleLink::discard_input() {
    // A terminal throws its buffer away; a socket has no such call, so what has come is read.
    ::tcflush(fds_.input, TCIFLUSH);
    std::string keys;
    for (int reads = 0; reads < kMostDiscardedReads; ++reads) {
        const Event event = loop_.wait_for(Watch{fds_.input}, EventLoop::Clock::now());
        // A signal, a hang-up or the end of the input is for the next wait to act on.
        if (event.kind != Event::Kind::readable || !receive(keys)) return;
        keys.clear();
    }
}

void ConsoleLink::finish(EventLoop::Clock::time_point deadline) {
    stop_sending(fds_.output);
    // An answer sent now would fail, and a failure would end the reading as a hang-up.
    gone_ = true;
    std::string keys;
    for (;;) {
        const Event event = loop_.wait_for(Watch{fds_.input}, deadline);
        if (event.kind != Event::Kind::readable || !receive(keys)) return;
        keys.clear();
    }
}

void ConsoleLink::write(std::string_view bytes) {
    if (bytes.empty()) return;
    if (log_) {
        [[maybe_unused]] auto n = ::write(log_.get(), bytes.data(), bytes.size());
    }
    encoded_.clear();
    codec_.encode(bytes, encoded_);
    send_raw(encoded_);
}

void ConsoleLink::set_time_limits(TimeLimits limits) {
    limits_ = std::move(limits);
    last_key_ = EventLoop::Clock::now();
    time_up_told_ = false;
}

std::optional<EventLoop::Clock::time_point> ConsoleLink::input_deadline() const {
    std::optional<EventLoop::Clock::time_point> deadline = limits_.end_of_call;
    if (limits_.idle) {
        const auto idle_end = last_key_ + *limits_.idle;
        if (!deadline || idle_end < *deadline) deadline = idle_end;
    }
    return deadline;
}

bool ConsoleLink::time_up() {
    const auto now = EventLoop::Clock::now();
    const bool call_over = limits_.end_of_call && now >= *limits_.end_of_call;
    const bool idle_over = limits_.idle && now >= last_key_ + *limits_.idle;
    if (!call_over && !idle_over) return false;
    if (!time_up_told_ && limits_.on_time_up) {
        time_up_told_ = true;
        limits_.on_time_up(call_over ? TimeUp::end_of_call : TimeUp::idle);
    }
    return true;
}

void ConsoleLink::send_raw(std::string_view bytes) {
    if (bytes.empty() || gone_) return;
    const EventLoop::WriteOutcome outcome =
        fds_.socket ? loop_.send(fds_.output, bytes)
                    : loop_.write(fds_.output, bytes, fds_.output_may_block);
    if (outcome == EventLoop::WriteOutcome::hung_up) {
        gone_ = true;
        loop_.note_hang_up();
    }
}

}  // namespace platform
