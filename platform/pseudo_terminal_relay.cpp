#include "platform/pseudo_terminal_relay.hpp"

#include <errno.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "platform/interrupted.hpp"

namespace platform {

namespace {

using std::chrono::milliseconds;

// Output is shown once the program has been quiet this long, and at least this often while it
// writes without a pause.
constexpr milliseconds kQuietToShow{8};
constexpr milliseconds kShowAtLeastEvery{40};
// Once the program has ended, a quiet pseudo-terminal this long means the end of its output,
// even if a program it left running still holds the terminal open.
constexpr milliseconds kQuietAfterEnd{100};
// Without a descriptor for the child's end, how often to look for it.
constexpr milliseconds kExitPollInterval{10};
// Read at most this much in one go, so keys and signals are seen while a program floods.
constexpr std::size_t kReadBudget = 64 * 1024;

}  // namespace

PseudoTerminalRelay::PseudoTerminalRelay(EventLoop& loop, ConsoleLink* keys, int from_program,
                                         int to_program, ChildProcess& child,
                                         PseudoTerminalOutput& output)
    : loop_(loop),
      keys_(keys),
      from_program_(from_program),
      to_program_(to_program),
      child_(child),
      output_(output) {}

void PseudoTerminalRelay::run() {
    for (auto now = Clock::now(); !finished(now); now = Clock::now()) {
        const Event event = wait(now);
        if (event.kind == Event::Kind::terminate) interrupt(event.signal_number);
        if (event.kind == Event::Kind::hang_up && event.fd < 0) interrupt(SIGHUP);
        if (keys_ != nullptr && keys_->time_up()) interrupt(SIGHUP);
        const bool readable =
            event.kind == Event::Kind::readable || event.kind == Event::Kind::hang_up;
        if (readable && event.fd == from_program_) take_output();
        if (readable && keys_ != nullptr && event.fd == keys_->input_fd()) pass_keys();
        if (!ended_ && (child_.exit_fd() < 0 || event.fd == child_.exit_fd()) && child_.ended()) {
            ended_ = true;
            ended_at_ = Clock::now();
        }
        show_if_due();
    }
    // What came since the last pause is shown with what the caller draws next, when it waits:
    // one frame, not two moments apart.
}

bool PseudoTerminalRelay::finished(Clock::time_point now) const {
    return ended_ && (drained_ || now - std::max(last_output_, ended_at_) >= kQuietAfterEnd);
}

std::optional<EventLoop::Clock::time_point> PseudoTerminalRelay::wake_at(
    Clock::time_point now) const {
    std::optional<Clock::time_point> wake;
    auto wake_by = [&wake](Clock::time_point when) {
        if (!wake || when < *wake) wake = when;
    };
    if (unshown_) wake_by(std::min(last_output_ + kQuietToShow, last_shown_ + kShowAtLeastEvery));
    if (ended_) wake_by(std::max(last_output_, ended_at_) + kQuietAfterEnd);
    if (!ended_ && child_.exit_fd() < 0) wake_by(now + kExitPollInterval);
    // The caller's time runs on while the command does.
    if (keys_ != nullptr) {
        if (const auto limit = keys_->input_deadline()) wake_by(*limit);
    }
    return wake;
}

Event PseudoTerminalRelay::wait(Clock::time_point now) {
    // Keys first: they are few, and a program that floods its terminal must not starve them.
    std::array<Watch, 3> watches{};
    std::size_t count = 0;
    if (!drained_ && keys_ != nullptr) watches[count++] = Watch{keys_->input_fd()};
    if (!drained_) watches[count++] = Watch{from_program_};
    if (!ended_ && child_.exit_fd() >= 0) watches[count++] = Watch{child_.exit_fd()};
    return loop_.wait(std::span<const Watch>(watches.data(), count), wake_at(now));
}

void PseudoTerminalRelay::take_output() {
    for (std::size_t taken = 0; taken < kReadBudget;) {
        const ssize_t n = ::read(from_program_, buffer_.data(), buffer_.size());
        if (n > 0) {
            taken += static_cast<std::size_t>(n);
            to_program(
                output_.output(std::string_view(buffer_.data(), static_cast<std::size_t>(n))));
            unshown_ = true;
            last_output_ = Clock::now();
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            // EIO once every writer has closed the terminal's side and what they wrote has been
            // read; EAGAIN for nothing more just now.
            if (n == 0 || errno != EAGAIN) drained_ = true;
            return;
        }
    }
}

void PseudoTerminalRelay::pass_keys() {
    typed_.clear();
    if (!keys_->receive(typed_)) interrupt(SIGHUP);  // the console has gone away
    to_program(typed_);
}

void PseudoTerminalRelay::show_if_due() {
    const auto now = Clock::now();
    if (unshown_ &&
        (now - last_output_ >= kQuietToShow || now - last_shown_ >= kShowAtLeastEvery)) {
        output_.pause();
        unshown_ = false;
        last_shown_ = Clock::now();
    }
}

void PseudoTerminalRelay::to_program(std::string_view bytes) {
    // Keys and answers go to the program as far as it takes them now; no reason to stall for it.
    if (to_program_ >= 0) loop_.write(to_program_, bytes, false, milliseconds{0});
}

void PseudoTerminalRelay::interrupt(int signal_number) {
    // As when a terminal hangs up: the command's session is told; the terminal goes as the
    // wait unwinds.
    child_.stop(SIGHUP, true);
    throw Interrupted{signal_number};
}

}  // namespace platform
