#pragma once

#include "terminal/key_decoder.hpp"

// The console keyboard as the line editor reaches it, as an interface: the real keyboard, or a
// test's fake. Decoding bytes into keys is the keyboard's part.

namespace terminal {

// The console keyboard as the line editor reaches it.
class KeySource {
  public:
    virtual ~KeySource() = default;
    // Whether a key is waiting, without waiting for one.
    virtual bool key_waiting() = 0;
    // The next key, waiting for it.
    virtual Key read_key() = 0;
    // Throws away every key typed so far.
    virtual void discard_type_ahead() = 0;
};

}  // namespace terminal
