#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

// Standard output as the console Parts see it: bytes out, failures ignored.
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
