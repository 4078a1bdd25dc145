#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Splits what a telnet peer sends into data, commands, option negotiations and subnegotiations,
// whatever the reads that brought it. Nothing between IAC SB and IAC SE is data, however long it
// is or however broken: a subnegotiation ends only at IAC SE. One is collected only when the
// receiver wants its option, and only up to `longest_subnegotiation` bytes; a longer one is
// dropped whole.

namespace terminal {

class TelnetFraming {
  public:
    // Generous for a window size or a terminal's name, and small enough that a caller cannot
    // make us hold much.
    static constexpr std::size_t longest_subnegotiation = 512;

    class Receiver {
      public:
        virtual ~Receiver() = default;
        // Data bytes, IAC IAC already undoubled.
        virtual void data(std::string_view bytes) = 0;
        // IAC and any byte that is not a negotiation or the start of a subnegotiation.
        virtual void command(std::uint8_t command) = 0;
        // IAC WILL, WONT, DO or DONT and its option.
        virtual void negotiation(std::uint8_t verb, std::uint8_t option) = 0;
        // Asked at IAC SB: whether this option's subnegotiation is wanted at all.
        virtual bool takes_subnegotiation(std::uint8_t option) = 0;
        // A wanted subnegotiation, whole and within the bound; its bytes undoubled.
        virtual void subnegotiation(std::uint8_t option, std::string_view payload) = 0;
    };

    void feed(std::string_view bytes, Receiver& receiver);

  private:
    enum class State : std::uint8_t {
        data,
        command,      // after IAC
        option,       // after IAC and a negotiation verb
        sub_option,   // after IAC SB
        sub_data,     // inside a subnegotiation
        sub_command,  // after IAC inside a subnegotiation
    };

    void take(std::uint8_t byte, Receiver& receiver);
    void keep(std::uint8_t byte);

    State state_ = State::data;
    std::uint8_t verb_ = 0;
    std::uint8_t sub_option_ = 0;
    // The subnegotiation under way is wanted, and fits so far.
    bool collecting_ = false;
    std::string payload_;
};

}  // namespace terminal
