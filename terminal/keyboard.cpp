#include "terminal/keyboard.hpp"

#include <signal.h>

#include <string>

namespace terminal {

Keyboard::Keyboard(platform::ConsoleLink& link, DecoderOptions options,
                   std::chrono::milliseconds escape_timeout)
    : link_(link), decoder_(options), escape_timeout_(escape_timeout) {}

// Handles a single event and may return without having read anything, so callers must look at
// ready_ again after decoding.
void Keyboard::fill(std::optional<Clock::time_point> deadline) {
    using Kind = platform::Event::Kind;
    // The caller's time limits end a wait for keys as a hang-up does.
    if (const auto limit = link_.input_deadline(); limit && (!deadline || *limit < *deadline)) {
        deadline = limit;
    }
    if (link_.time_up()) throw platform::Interrupted{SIGHUP};
    const platform::Event event =
        link_.loop().wait_for(platform::Watch{link_.input_fd()}, deadline);
    switch (event.kind) {
        case Kind::timed_out:
            // The deadline may have been the link's limit or the caller's own; only the former
            // ends the input.
            if (link_.time_up()) throw platform::Interrupted{SIGHUP};
            return;
        case Kind::terminate:
            throw platform::Interrupted{event.signal_number};
        case Kind::hang_up:
            throw platform::Interrupted{SIGHUP};
        case Kind::readable: {
            std::string keys;
            if (!link_.receive(keys)) throw platform::Interrupted{SIGHUP};  // the console has gone
            decoder_.feed(keys);
            return;
        }
        default:
            return;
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
            // Set once per partial sequence, so further calls or bytes that leave it unfinished do
            // not prolong the wait.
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
        // Right after a read that emptied the console, a look would find nothing either.
        if (!link_.input_drained()) fill(Clock::now());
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
        std::optional<Clock::time_point> deadline;
        // Wakes the wait when the partial sequence expires, so that the next decode can force it.
        if (partial_since_) deadline = *partial_since_ + escape_timeout_;
        fill(deadline);
    }
}

void Keyboard::await_settled(Clock::time_point deadline) {
    while (!link_.settled() && Clock::now() < deadline) {
        fill(deadline);
        // Decoded now, before the terminal's name can change how bytes are read.
        decode();
    }
    // A wait that is over at once hands the listener what the last read posted.
    const platform::Event event = link_.loop().wait({}, Clock::now());
    if (event.kind == platform::Event::Kind::terminate) {
        throw platform::Interrupted{event.signal_number};
    }
    if (event.kind == platform::Event::Kind::hang_up) throw platform::Interrupted{SIGHUP};
}

void Keyboard::set_decoding(DecoderOptions options, std::chrono::milliseconds escape_timeout) {
    decoder_ = KeyDecoder(options);
    escape_timeout_ = escape_timeout;
    // The new decoder starts empty, so no partial sequence is left to time; keys already in ready_
    // stay.
    partial_since_.reset();
}

void Keyboard::discard_type_ahead() {
    // Also what the console holds beyond the one block a read would take.
    link_.discard_input();
    ready_.clear();
    // The decoder still remembers a preceding carriage return, so a LF belonging to a discarded
    // Enter is swallowed.
    decoder_.clear();
    partial_since_.reset();
}

}  // namespace terminal
