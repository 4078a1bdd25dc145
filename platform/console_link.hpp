#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/byte_stream.hpp"
#include "platform/descriptor.hpp"
#include "platform/event_loop.hpp"
#include "platform/link_codec.hpp"

// The console's bytes both ways: what arrives on its input goes through the codec's decode (the
// keys handed on, the protocol's replies sent back, a window size or terminal name posted to
// the loop as console events); what the program writes goes through encode and the loop. Input
// and output may be one descriptor (a socket) or two (a terminal read on 0 and drawn on 1).

namespace platform {

class ConsoleLink final : public ByteSink {
  public:
    struct Descriptors {
        int input = -1;
        int output = -1;
        bool output_may_block = false;  // the output descriptor is in blocking mode
        // A socket shared with the board: read and written without waiting per call, its flags
        // left as they are.
        bool socket = false;
    };

    // `log`, when open, is a file that receives every byte the program sends, for debugging a
    // caller's terminal.
    ConsoleLink(EventLoop& loop, Descriptors descriptors, LinkCodec& codec, Descriptor log = {});
    ~ConsoleLink() override = default;
    ConsoleLink(const ConsoleLink&) = delete;
    ConsoleLink& operator=(const ConsoleLink&) = delete;

    // Why waiting for the caller's keys ended by the clock.
    enum class TimeUp {
        idle,         // no key for the idle limit
        end_of_call,  // the time the board gave the caller is over
    };
    struct TimeLimits {
        std::optional<std::chrono::milliseconds> idle;  // none: wait for ever
        std::optional<EventLoop::Clock::time_point> end_of_call;
        std::function<void(TimeUp)> on_time_up;  // told once, before the run ends
    };

    EventLoop& loop() { return loop_; }
    int input_fd() const { return fds_.input; }
    int output_fd() const { return fds_.output; }
    bool gone() const { return gone_; }

    // Reads what the console has sent (once a wait found it readable) and appends its keys.
    // False when the console has gone: the end of its input, or a failed read.
    bool receive(std::string& keys);
    // The last read took everything the console had sent, reported nothing for the listener,
    // and the program has not waited since: whether a key is waiting is known without a look.
    // A key that comes after the read is as new as one that comes after a look would be.
    bool input_drained() const { return drained_at_wait_ == loop_.waits(); }
    // Throws away what the console has sent and not yet been read, as type-ahead. Its protocol
    // still sees the bytes: commands in them are answered, a window size is posted.
    void discard_input();
    // Ends a connection whose far end is to see everything sent before it goes: says that
    // nothing more comes (a half close), then reads and throws away what the far end sends until
    // it closes its side, or the deadline, or a signal. Protocol answers are dropped from here on.
    void finish(EventLoop::Clock::time_point deadline);
    // Every byte, encoded; a console that fails or stalls is noted as hung up and takes nothing
    // more.
    void write(std::string_view bytes) override;

    // Whether the far end has answered the link's greeting as far as drawing for it goes.
    bool settled() const { return codec_.settled(); }

    // Limits on waiting for keys; the idle time counts from the last key received.
    void set_time_limits(TimeLimits limits);
    // When a wait for keys must give up: the earlier limit; none when there is no limit.
    std::optional<EventLoop::Clock::time_point> input_deadline() const;
    // True once a limit has passed; the first time, the listener is told why.
    bool time_up();

  private:
    void send_raw(std::string_view bytes);

    EventLoop& loop_;
    Descriptors fds_;
    LinkCodec& codec_;
    std::string encoded_;
    Descriptor log_;
    bool gone_ = false;
    TimeLimits limits_;
    EventLoop::Clock::time_point last_key_ = EventLoop::Clock::now();
    bool time_up_told_ = false;
    // The loop's count of waits when a read last emptied the input; none since another read.
    std::optional<std::uint64_t> drained_at_wait_;
};

}  // namespace platform
