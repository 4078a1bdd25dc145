#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "platform/byte_stream.hpp"
#include "platform/event_loop.hpp"

// The standard streams at start and standard output as a buffered byte sink written through
// the loop.

namespace platform {

// Opens /dev/null on each of descriptors 0 to 2 that is closed, so no file the program opens
// later takes a standard stream's number.
void open_missing_standard_descriptors();

// Standard output as bytes, collected and written in large blocks: out before every wait of
// the loop, when the block is full, and at the end. A failed write (the reader has gone) is
// noted with the loop as a hang-up, and nothing more is written.
class StandardOutput final : public ByteSink, public EventLoop::BufferedOutput {
  public:
    explicit StandardOutput(EventLoop& loop, int fd = 1);
    ~StandardOutput() override;
    StandardOutput(const StandardOutput&) = delete;
    StandardOutput& operator=(const StandardOutput&) = delete;

    void write(std::string_view bytes) override;
    bool pending() const override { return !pending_.empty() && !gone_; }
    void flush() override;
    bool gone() const { return gone_; }

  private:
    EventLoop& loop_;
    int fd_;
    bool may_block_ = true;
    bool gone_ = false;
    std::string pending_;
};

// Standard input when it is not the console, read in blocks and handed out byte by byte. A
// terminating signal while it waits ends the wait with Interrupted.
class StandardInput final : public ByteSource {
  public:
    explicit StandardInput(EventLoop& loop, int fd = 0) : loop_(loop), fd_(fd) {}
    std::optional<std::uint8_t> read_byte() override;
    bool byte_ready() const override { return next_ != end_ || ended_; }

  private:
    EventLoop& loop_;
    int fd_;
    std::array<char, 4096> buffer_{};
    std::size_t next_ = 0;
    std::size_t end_ = 0;
    bool ended_ = false;
};

}  // namespace platform
