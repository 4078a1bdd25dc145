#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/terminal_size.hpp"

// What stands between the bytes on the console's descriptors and the program: nothing for a
// terminal device (the pass-through codec), the telnet protocol for a caller's socket. Every
// byte read from the console goes through decode before the keyboard (or a running command)
// sees it, and every byte written to it goes through encode.

namespace platform {

class LinkCodec {
  public:
    struct Decoded {
        std::string keys;     // the bytes the keyboard, or a running command, receives
        std::string replies;  // protocol answers to send back on the link as they are
        std::optional<TerminalSize> window;        // the far end reported its size
        std::optional<std::string> terminal_type;  // the far end named its terminal
        bool binary_refused = false;               // the far end will not take 8-bit bytes from us
        bool are_you_there = false;                // the far end asked whether we are still there
        bool ansi_confirmed = false;  // the far end's terminal answered as only ANSI ones do
    };

    virtual ~LinkCodec() = default;
    // What to send when the link opens, before anything else (protocol offers); may be empty.
    virtual std::string greeting() { return {}; }
    // Appends to `out` what the received bytes carry.
    virtual void decode(std::string_view received, Decoded& out) = 0;
    // Appends to `out` the bytes as the link must carry them.
    virtual void encode(std::string_view bytes, std::string& out) = 0;
    // Whether the far end has answered what the greeting asked that changes how it is drawn
    // for (its terminal's name), so that a first screen drawn now is drawn right.
    virtual bool settled() const { return true; }
};

// A terminal device: bytes pass unchanged.
class PassThroughCodec final : public LinkCodec {
  public:
    void decode(std::string_view received, Decoded& out) override { out.keys.append(received); }
    void encode(std::string_view bytes, std::string& out) override { out.append(bytes); }
};

}  // namespace platform
