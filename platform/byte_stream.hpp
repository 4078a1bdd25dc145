#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// Bytes in and bytes out as interfaces, so the layers above read and write without knowing
// whether a terminal, a socket, a pipe or a test stands behind them.

namespace platform {

// Where the program's bytes go (the console link, standard output, standard error): bytes out;
// what a failure means is the sink's own business.
class ByteSink {
  public:
    virtual ~ByteSink() = default;
    virtual void write(std::string_view bytes) = 0;
};

// Standard input read one byte at a time; nullopt once the input has ended.
class ByteSource {
  public:
    virtual ~ByteSource() = default;
    virtual std::optional<std::uint8_t> read_byte() = 0;
    // Whether the next read_byte can answer without waiting.
    virtual bool byte_ready() const = 0;
};

}  // namespace platform
