#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/link_codec.hpp"
#include "terminal/telnet_framing.hpp"
#include "terminal/telnet_options.hpp"

// The telnet protocol between a caller's socket and the program, server side. We echo,
// suppress go-ahead and carry 8-bit bytes both ways, and we want the caller's window size and
// terminal type; every other option either side asks for is refused. Only those two
// subnegotiations are read, and only once agreed; nothing is ever decompressed.

namespace terminal {

class TelnetCodec final : public platform::LinkCodec, private TelnetFraming::Receiver {
  public:
    enum class Start {
        negotiate,  // a fresh connection: the greeting offers and asks for the options
        // the board that handed us the socket has negotiated already: say nothing first, only
        // answer what the caller asks and take its window-size updates
        inherited,
    };

    explicit TelnetCodec(Start start = Start::negotiate);

    std::string greeting() override;
    void decode(std::string_view received, Decoded& out) override;
    void encode(std::string_view bytes, std::string& out) override;
    // Once the caller has named its terminal or refused to.
    bool settled() const override { return settled_; }

  private:
    void data(std::string_view bytes) override;
    void command(std::uint8_t command) override;
    void negotiation(std::uint8_t verb, std::uint8_t option) override;
    bool takes_subnegotiation(std::uint8_t option) override;
    void subnegotiation(std::uint8_t option, std::string_view payload) override;

    void take_window_size(std::string_view payload);
    // A key as the caller typed it.
    void key(char byte);

    Start start_;
    TelnetFraming framing_;
    TelnetOptions options_;
    // The call under way's results.
    Decoded* out_ = nullptr;
    // The last key was CR: a NUL or LF right after it belongs to the same Enter.
    bool after_cr_ = false;
    bool asked_terminal_type_ = false;
    bool settled_ = false;
};

}  // namespace terminal
