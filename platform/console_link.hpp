#pragma once

#include <string>
#include <string_view>

#include "platform/byte_stream.hpp"
#include "platform/event_loop.hpp"
#include "platform/link_codec.hpp"

namespace platform {

// The console's bytes both ways: what arrives on its input goes through the codec's decode (the
// keys handed on, the protocol's replies sent back, a window size or terminal name posted to
// the loop as console events); what the program writes goes through encode and the loop. Input
// and output may be one descriptor (a socket) or two (a terminal read on 0 and drawn on 1).
class ConsoleLink final : public ByteSink {
  public:
    struct Descriptors {
        int input = -1;
        int output = -1;
        bool output_may_block = false;  // the output descriptor is in blocking mode
    };

    ConsoleLink(EventLoop& loop, Descriptors descriptors, LinkCodec& codec);
    ~ConsoleLink() override;
    ConsoleLink(const ConsoleLink&) = delete;
    ConsoleLink& operator=(const ConsoleLink&) = delete;

    EventLoop& loop() { return loop_; }
    int input_fd() const { return fds_.input; }
    int output_fd() const { return fds_.output; }
    bool gone() const { return gone_; }

    // Reads what the console has sent (once a wait found it readable) and appends its keys.
    // False when the console has gone: the end of its input, or a failed read.
    bool receive(std::string& keys);
    // Every byte, encoded; a console that fails or stalls is noted as hung up and takes nothing
    // more.
    void write(std::string_view bytes) override;

  private:
    void send_raw(std::string_view bytes);

    EventLoop& loop_;
    Descriptors fds_;
    LinkCodec& codec_;
    std::string encoded_;
    int log_fd_ = -1;
    bool gone_ = false;
};

}  // namespace platform
