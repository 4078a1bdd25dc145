#pragma once

#include "terminal/frame.hpp"

namespace terminal {

// The console's own screen, as the screen model reaches it.
class Display {
  public:
    virtual ~Display() = default;
    // Bring the terminal up to date with the frame; called where the program is about to block.
    virtual void present(const Frame& frame) = 0;
    // Sound the bell with the next present.
    virtual void bell() = 0;
};

}  // namespace terminal
