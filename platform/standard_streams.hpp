#pragma once

#include <array>
#include <cstddef>

#include "platform/byte_stream.hpp"
#include "platform/signal_events.hpp"

namespace platform {

// Standard output as bytes; a failed write is ignored.
class StandardOutput final : public ByteSink {
  public:
    void write(std::string_view bytes) override;
};

// Standard input when it is not the console, read in blocks and handed out byte by byte. A
// terminating signal while it waits ends the wait with Interrupted.
class StandardInput final : public ByteSource {
  public:
    explicit StandardInput(SignalEvents& signals) : signals_(signals) {}
    std::optional<std::uint8_t> read_byte() override;
    bool byte_ready() const override { return next_ != end_ || ended_; }

  private:
    SignalEvents& signals_;
    std::array<char, 4096> buffer_{};
    std::size_t next_ = 0;
    std::size_t end_ = 0;
    bool ended_ = false;
};

}  // namespace platform
