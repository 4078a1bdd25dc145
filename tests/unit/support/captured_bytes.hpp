#pragma once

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

}  // namespace test_support
