/*
 * Implements the waits on a child program and its screen over a channel that a derived class
 * supplies. Each wait alternates between taking in what has already arrived, checking its
 * condition, and blocking in pump() for at most the time left. The screen and the child's exit
 * status change only as those hooks run, so a hook must feed the reader and poll the child for a
 * wait to progress. start() has to come before any call that uses the child.
 */
#include "tests/support/screen_session.hpp"

#include <algorithm>

#include "tests/support/polling.hpp"

namespace test_support {

namespace {

// How long the program's side must stay quiet, once the program has ended, before another
// process that keeps it open is taken to have nothing more to say.
constexpr std::chrono::milliseconds quiet_after_exit{200};

}  // namespace

ScreenSession::ScreenSession(ScreenReader::Options screen)
    : screen_(std::make_unique<ScreenReader>(std::move(screen))) {}

ScreenSession::~ScreenSession() = default;

void ScreenSession::start(const ChildStart& start) {
    child_ = std::make_unique<ChildProcess>(start);
}

bool ScreenSession::wait_for(const std::function<bool()>& ready,
                             std::chrono::milliseconds deadline) {
    // The deadline is fixed once, so steady output cannot extend the wait. Output is taken in and
    // the condition checked before the time is, so even a zero deadline gets one look.
    const auto end = Clock::now() + deadline;
    for (;;) {
        take_in_pending();
        if (ready()) return true;
        if (settled() || Clock::now() >= end) return false;
        pump(milliseconds_until(end));
    }
}

bool ScreenSession::wait_for_text(std::string_view text, std::chrono::milliseconds deadline) {
    return wait_for([&] { return screen_text().find(text) != std::string::npos; }, deadline);
}

void ScreenSession::read_for(std::chrono::milliseconds time) {
    // The condition never holds, so this ends at the deadline, or earlier once the channel is
    // settled.
    wait_for([] { return false; }, time);
}

std::string ScreenSession::row_text(int row) const {
    return screen_->row_text(row);
}
std::string ScreenSession::screen_text() const {
    return screen_->screen_text();
}
CellView ScreenSession::cell(int row, int col) const {
    return screen_->cell(row, col);
}
int ScreenSession::rows() const {
    return screen_->rows();
}
int ScreenSession::cols() const {
    return screen_->cols();
}
int ScreenSession::cursor_row() const {
    return screen_->cursor_row();
}
int ScreenSession::cursor_col() const {
    return screen_->cursor_col();
}
bool ScreenSession::cursor_visible() const {
    return screen_->cursor_visible();
}
bool ScreenSession::cursor_blink() const {
    return screen_->cursor_blink();
}
int ScreenSession::cursor_shape() const {
    return screen_->cursor_shape();
}
bool ScreenSession::alternate_screen() const {
    return screen_->alternate_screen();
}

std::optional<int> ScreenSession::wait_exit(std::chrono::milliseconds deadline) {
    const auto end = Clock::now() + deadline;
    for (;;) {
        take_in_pending();
        const std::optional<int> status = child_->exit_status();
        if (status && output_ended()) return status;
        if (Clock::now() >= end) return std::nullopt;
        if (status) {
            // Someone else still holds the program's side: stop once it stays quiet.
            const std::size_t before = bytes_taken();
            // With 10 seconds left the quiet period is 200 ms; with 50 ms left it is cut to 50 ms.
            const auto quiet_end = std::min(end, Clock::now() + quiet_after_exit);
            while (!output_ended() && bytes_taken() == before && Clock::now() < quiet_end) {
                pump(milliseconds_until(quiet_end));
            }
            // No new byte came, so the status is final. Otherwise the outer loop checks again, and
            // any further quiet period starts afresh.
            if (!output_ended() && bytes_taken() == before) return status;
            continue;
        }
        pump(milliseconds_until(end));
    }
}

bool ScreenSession::exited() const {
    return child_->exit_status().has_value();
}

// The two waits have separate limits, so this can take up to about 40 seconds.
std::optional<int> ScreenSession::answer_closing_prompt(std::string_view key) {
    if (!wait_for_text("Hit any key to return to system", std::chrono::seconds(20))) {
        return std::nullopt;
    }
    press(key);
    return wait_exit(std::chrono::seconds(20));
}

pid_t ScreenSession::pid() const {
    return child_->pid();
}

}  // namespace test_support
