#pragma once

#include "terminal/frame.hpp"

// The console's own screen as the screen model reaches it, as an interface: a renderer for a
// terminal, or a test's fake. How the bytes are chosen is each view's business.

namespace terminal {

// The console's own screen, as the screen model reaches it.
class Display {
  public:
    virtual ~Display() = default;
    // Bring the terminal up to date with the frame; called where the program is about to block.
    virtual void present(const Frame& frame) = 0;
    // Sound the bell with the next present.
    virtual void bell() = 0;
    // Rows are about to leave the model (a viewport scroll or a clear). A display that keeps a
    // transcript takes them now; one that shows only the model waits for the next present.
    virtual void rows_leaving(const Frame& /*frame*/) {}
};

}  // namespace terminal
