#pragma once

// Byte sinks for tests that stand where the terminal would: one keeps every byte for exact
// checks, one throws them away where the bytes do not matter.

#include <string>
#include <string_view>
#include <utility>

#include "platform/byte_stream.hpp"

namespace test_support {

// A byte sink that keeps everything written to it, for tests that check exact bytes.
struct CapturedBytes : platform::ByteSink {
    std::string bytes;
    void write(std::string_view b) override { bytes.append(b); }
    // What was written since the last take.
    std::string take() { return std::exchange(bytes, {}); }
};

// A byte sink that drops everything.
struct NullSink final : platform::ByteSink {
    void write(std::string_view) override {}
};

}  // namespace test_support
