#pragma once

// A display for tests of the screen model and what drives it: it shows nothing, counts what it
// was asked to do, and hands each frame to the test when the test wants to look at it.

#include <functional>

#include "terminal/display.hpp"
#include "terminal/frame.hpp"

namespace test_support {

struct FakeDisplay final : terminal::Display {
    int presents = 0;
    int bells = 0;
    std::function<void(const terminal::Frame&)> on_present;  // none: the frame is not looked at

    void present(const terminal::Frame& frame) override {
        ++presents;
        if (on_present) on_present(frame);
    }
    void bell() override { ++bells; }
};

}  // namespace test_support
