#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/link_codec.hpp"

struct telnet_t;
union telnet_event_t;

namespace terminal {

// The telnet protocol between a caller's socket and the program, on libtelnet's parser. We are
// the server: we echo, suppress go-ahead and carry 8-bit bytes both ways, and we want the
// caller's window size and terminal type; every other option either side asks for is refused.
class TelnetCodec final : public platform::LinkCodec {
  public:
    enum class Start {
        negotiate,  // a fresh connection: the greeting offers and asks for the options
        // the board that handed us the socket has negotiated already: say nothing first, only
        // answer what the caller asks and take its window-size updates
        inherited,
    };

    explicit TelnetCodec(Start start = Start::negotiate);
    ~TelnetCodec() override;
    TelnetCodec(const TelnetCodec&) = delete;
    TelnetCodec& operator=(const TelnetCodec&) = delete;

    std::string greeting() override;
    void decode(std::string_view received, Decoded& out) override;
    void encode(std::string_view bytes, std::string& out) override;

  private:
    // Takes out a compression subnegotiation before libtelnet sees it: libtelnet starts
    // inflating everything after one, asked for or not, and every later key would be lost. It
    // follows only as much of the protocol as it needs to tell where one begins and ends.
    class CompressionFilter {
      public:
        void filter(std::string_view received, std::string& out);

      private:
        enum class State {
            data,
            command,
            option,
            sb_option,
            sb_data,
            sb_command,
            dropping,
            dropping_command
        };
        void take(unsigned char byte, std::string& out);
        State state_ = State::data;
    };

    static void on_event(telnet_t* telnet, telnet_event_t* event, void* self);
    void handle(const telnet_event_t& event);
    void take_data(std::string_view data);

    Start start_;
    telnet_t* telnet_ = nullptr;
    // Where libtelnet's bytes for the peer go during the call under way.
    std::string* sending_ = nullptr;
    Decoded* decoding_ = nullptr;
    // The last data byte was CR: a NUL or LF right after it belongs to the same Enter.
    bool after_cr_ = false;
    bool asked_terminal_type_ = false;
    CompressionFilter compression_filter_;
    std::string filtered_;
};

}  // namespace terminal
