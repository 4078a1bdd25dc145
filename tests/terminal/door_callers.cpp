/*
 * Runs a batch of telnet callers against a loopback port from one thread, with a poll loop over
 * non-blocking sockets. call_door opens callers up to its limit, passes each its socket events and
 * collects its outcome once it is done. Within a caller, received bytes go one by one through a
 * telnet parser, the plain text gathers in the outcome, and finding the title and then the menu in
 * that text moves the caller on. Keys and telnet replies share one send buffer and leave in the
 * order they were queued. The keys for after the menu are held back until call_door releases them.
 */
#include "tests/terminal/door_callers.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <set>
#include <string_view>
#include <utility>

namespace terminal_test {

namespace {

using Clock = std::chrono::steady_clock;

// The four negotiation verbs run from 251 to 254 without a gap; take_byte relies on that when it
// tests for them as one range.
constexpr unsigned char kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251, kSb = 250,
                        kSe = 240;
constexpr unsigned char kBinary = 0, kEcho = 1, kGoAhead = 3;
constexpr std::string_view kTitle = "Press Any Key to Begin...";
constexpr std::string_view kMenu = "You want to be a:";

// Owns one socket, which the destructor closes, hence no copies. The private at_menu_ says the
// menu has been seen; at_menu in the outcome says its keys were released as well.
class Caller {
  public:
    Caller(int port, CallerKeys keys) : keys_(std::move(keys)) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // A non-blocking connect normally returns EINPROGRESS, which counts as started; if it
        // fails later, recv reports the error. Without a socket the caller is done at once, and
        // poll ignores its negative descriptor.
        if (fd_ >= 0 &&
            (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 ||
             errno == EINPROGRESS)) {
            outcome_.connected = true;
        } else {
            done_ = true;
        }
    }
    ~Caller() {
        if (fd_ >= 0) ::close(fd_);
    }
    Caller(const Caller&) = delete;
    Caller& operator=(const Caller&) = delete;

    bool done() const { return done_; }
    bool at_menu() const { return at_menu_; }
    // The keys after the menu go, once the caller is there.
    void go_on() {
        // call_door calls this on every pass, so the second test keeps the keys from being queued
        // twice.
        if (!at_menu_ || outcome_.at_menu) return;
        outcome_.at_menu = true;
        queue(keys_.from_menu);
        send_pending();
    }
    int fd() const { return fd_; }
    // POLLOUT is asked for only while bytes wait: an idle socket is nearly always writable, and
    // poll would return at once each time.
    short events() const { return static_cast<short>(POLLIN | (to_send_.empty() ? 0 : POLLOUT)); }
    // Moves the outcome out, so it is called once, as the last use of the caller.
    CallerOutcome take() { return std::move(outcome_); }

    void on_ready(short revents) {
        // A hang-up or error goes to receive too, since recv is what tells it apart and ends the
        // caller.
        if (revents & (POLLIN | POLLHUP | POLLERR)) receive();
        if (!done_ && (revents & POLLOUT)) send_pending();
    }

  private:
    // Reads until the socket is empty, then looks for the prompts in the whole text so far, so a
    // prompt split between two reads is still found.
    void receive() {
        unsigned char bytes[4096];
        for (;;) {
            const ssize_t n = ::recv(fd_, bytes, sizeof bytes, 0);
            if (n > 0) {
                for (ssize_t i = 0; i < n; ++i)
                    take_byte(bytes[i]);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
            // The end of the connection, or its reset.
            outcome_.closed = true;
            done_ = true;
            return;
        }
        if (!at_title_ && outcome_.text.find(kTitle) != std::string::npos) {
            at_title_ = true;
            queue(keys_.to_menu);
        }
        if (at_title_ && !at_menu_ && outcome_.text.find(kMenu) != std::string::npos) {
            at_menu_ = true;
        }
        // Also sends the telnet replies that take_byte queued during this read.
        send_pending();
    }

    void queue(const std::string& keys) {
        for (const char c : keys) {
            to_send_ += c;
            // An Enter goes out as CR NUL: "19\r" becomes the four bytes '1', '9', CR, NUL.
            if (c == '\r') to_send_ += '\0';
        }
    }

    void send_pending() {
        while (!to_send_.empty()) {
            // MSG_NOSIGNAL makes a closed connection an error here instead of a SIGPIPE that would
            // end the test process.
            const ssize_t n = ::send(fd_, to_send_.data(), to_send_.size(), MSG_NOSIGNAL);
            if (n > 0) {
                // A send may take only part of the buffer; the rest stays, and events() then asks
                // for POLLOUT until it has gone.
                to_send_.erase(0, static_cast<std::size_t>(n));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
            done_ = true;
            return;
        }
    }

    // Telnet as RFC 854 frames it: data, IAC IAC for the byte 255, options and subnegotiations.
    void take_byte(unsigned char byte) {
        // The state outlives the call, so a command cut in two by a read is still understood. For
        // 255 251 1 the states are command, option and data again, and answer(251, 1) queues 255
        // 253 1.
        switch (state_) {
            case State::data:
                if (byte == kIac) {
                    state_ = State::command;
                } else {
                    outcome_.text += static_cast<char>(byte);
                }
                return;
            case State::command:
                if (byte == kIac) {
                    outcome_.text += static_cast<char>(byte);
                    state_ = State::data;
                } else if (byte >= kWill && byte <= kDont) {
                    verb_ = byte;
                    state_ = State::option;
                } else {
                    state_ = byte == kSb ? State::subnegotiation : State::data;
                }
                return;
            case State::option:
                answer(verb_, byte);
                state_ = State::data;
                return;
            case State::subnegotiation:
                // The contents are dropped. Only 255 followed by 240 ends them; 255 before another
                // byte, such as a doubled 255, leads back into the subnegotiation.
                if (byte == kIac) state_ = State::subnegotiation_iac;
                return;
            case State::subnegotiation_iac:
                state_ = byte == kSe ? State::data : State::subnegotiation;
                return;
        }
    }

    // Each offer or request answered once, so no two clients ever loop.
    void answer(unsigned char verb, unsigned char option) {
        // insert reports false for a pair of verb and option seen before, and the repeat gets no
        // reply.
        if (!answered_.insert({verb, option}).second) return;
        unsigned char reply = 0;
        if (verb == kWill) {
            reply = (option == kEcho || option == kGoAhead || option == kBinary) ? kDo : kDont;
        } else if (verb == kDo) {
            // The door may echo, but this side declines to: a request for echo is refused, as is
            // one for window size or terminal type.
            reply = (option == kGoAhead || option == kBinary) ? kWill : kWont;
        } else {
            return;  // a refusal needs no answer here: nothing was agreed
        }
        to_send_ += static_cast<char>(kIac);
        to_send_ += static_cast<char>(reply);
        to_send_ += static_cast<char>(option);
    }

    enum class State { data, command, option, subnegotiation, subnegotiation_iac };

    int fd_ = -1;
    CallerKeys keys_;
    bool at_title_ = false;
    bool at_menu_ = false;
    std::string to_send_;
    CallerOutcome outcome_;
    bool done_ = false;
    State state_ = State::data;
    unsigned char verb_ = 0;
    std::set<std::pair<unsigned char, unsigned char>> answered_;
};

}  // namespace

std::vector<CallerOutcome> call_door(int port, const std::vector<CallerKeys>& keys,
                                     std::size_t at_once, std::chrono::milliseconds deadline,
                                     const std::function<void()>& all_at_menu) {
    // With room for all at once, the callers meet at the menu; five callers at two at a time do
    // not, and each goes on as soon as it gets there.
    const bool together = at_once >= keys.size();
    bool met = false;
    std::vector<CallerOutcome> outcomes(keys.size());
    // The number is the caller's place in `keys`. Callers leave this list as they finish, so the
    // position here cannot serve to file the outcome.
    std::vector<std::pair<std::size_t, std::unique_ptr<Caller>>> calling;
    std::size_t next = 0;
    const auto end = Clock::now() + deadline;
    while ((next < keys.size() || !calling.empty()) && Clock::now() < end) {
        while (next < keys.size() && calling.size() < at_once) {
            calling.emplace_back(next, std::make_unique<Caller>(port, keys[next]));
            ++next;
        }
        std::vector<pollfd> watched;
        for (const auto& [index, caller] : calling)
            watched.push_back({caller->fd(), caller->events(), 0});
        // The deadline may pass after the loop's test, and a negative timeout would make poll wait
        // without limit, hence the floor of 0.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        const int ready = ::poll(watched.data(), watched.size(),
                                 static_cast<int>(std::max<long>(left.count(), 0)));
        // After EINTR the revents are still the zeros set above, so the pass goes on with no
        // events.
        if (ready < 0 && errno != EINTR) break;
        // watched and calling match by index because finished callers are removed only further
        // down.
        for (std::size_t i = 0; i < calling.size(); ++i) {
            if (watched[i].revents != 0) calling[i].second->on_ready(watched[i].revents);
        }
        if (together && !met && next == keys.size()) {
            const bool everyone_there =
                std::all_of(calling.begin(), calling.end(),
                            [](const auto& entry) { return entry.second->at_menu(); });
            // One that has gone already will not come: nobody waits for it.
            const bool someone_gone =
                calling.size() < keys.size() ||
                std::any_of(calling.begin(), calling.end(),
                            [](const auto& entry) { return entry.second->done(); });
            // Runs at most once, as met is set right after it. If a caller has gone, it does not
            // run and the others are released without it.
            if (everyone_there && !someone_gone && all_at_menu) all_at_menu();
            met = everyone_there || someone_gone;
        }
        for (const auto& entry : calling)
            if (!together || met) entry.second->go_on();
        for (auto it = calling.begin(); it != calling.end();) {
            if (it->second->done()) {
                outcomes[it->first] = it->second->take();
                it = calling.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Callers cut off by the deadline keep the text they got so far, with closed still false;
    // those never started keep a default outcome.
    for (auto& [index, caller] : calling)
        outcomes[index] = caller->take();
    return outcomes;
}

}  // namespace terminal_test
