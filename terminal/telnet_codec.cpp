#include "terminal/telnet_codec.hpp"

#include <libtelnet.h>

#include <new>

namespace terminal {

namespace {

// What each side may do. libtelnet refuses every option missing here and answers requests for
// these by the table, without our help.
constexpr telnet_telopt_t kOptions[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT}, {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO}, {TELNET_TELOPT_NAWS, TELNET_WONT, TELNET_DO},
    {TELNET_TELOPT_TTYPE, TELNET_WONT, TELNET_DO},  {-1, 0, 0},
};

}  // namespace

TelnetCodec::TelnetCodec(Start start) : start_(start) {
    telnet_ = telnet_init(kOptions, &TelnetCodec::on_event, 0, this);
    if (telnet_ == nullptr) throw std::bad_alloc();
}

TelnetCodec::~TelnetCodec() {
    telnet_free(telnet_);
}

std::string TelnetCodec::greeting() {
    std::string out;
    if (start_ == Start::inherited) return out;
    sending_ = &out;
    telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_ECHO);
    telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_SGA);
    telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_BINARY);
    telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_BINARY);
    telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_NAWS);
    telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_TTYPE);
    sending_ = nullptr;
    return out;
}

void TelnetCodec::CompressionFilter::filter(std::string_view received, std::string& out) {
    for (const char c : received)
        take(static_cast<unsigned char>(c), out);
}

void TelnetCodec::CompressionFilter::take(unsigned char byte, std::string& out) {
    constexpr char kIac = static_cast<char>(TELNET_IAC);
    constexpr char kSb = static_cast<char>(TELNET_SB);
    switch (state_) {
        case State::data:
            if (byte == TELNET_IAC) {
                state_ = State::command;  // the IAC waits: it may begin what is taken out
                return;
            }
            break;
        case State::command:
            if (byte == TELNET_SB) {
                state_ = State::sb_option;  // IAC SB waits for its option
                return;
            }
            out += kIac;
            state_ = byte >= TELNET_WILL && byte <= TELNET_DONT ? State::option : State::data;
            break;
        case State::option:
            state_ = State::data;
            break;
        case State::sb_option:
            if (byte == TELNET_TELOPT_COMPRESS2) {
                state_ = State::dropping;
                return;
            }
            out += kIac;
            out += kSb;
            state_ = State::sb_data;
            break;
        case State::sb_data:
            if (byte == TELNET_IAC) {
                state_ = State::sb_command;  // IAC SE ends it; the IAC waits to see
                return;
            }
            break;
        case State::sb_command:
            if (byte == TELNET_SE || byte == TELNET_IAC) {
                out += kIac;
                state_ = byte == TELNET_SE ? State::data : State::sb_data;
                break;
            }
            if (byte == TELNET_SB) {
                // A subnegotiation begun inside another: the first is closed as it stands, and
                // the new one waits for its option.
                out += kIac;
                out += static_cast<char>(TELNET_SE);
                state_ = State::sb_option;
                return;
            }
            // A broken subnegotiation ends here, and the byte is a command after IAC, as the
            // parser reads it.
            out += kIac;
            state_ = byte >= TELNET_WILL && byte <= TELNET_DONT ? State::option : State::data;
            break;
        case State::dropping:
            if (byte == TELNET_IAC) state_ = State::dropping_command;
            return;
        case State::dropping_command:
            if (byte == TELNET_SE) {
                state_ = State::data;
            } else if (byte == TELNET_IAC) {
                state_ = State::dropping;
            } else {
                // What follows the broken subnegotiation is read as a command after IAC.
                state_ = State::command;
                take(byte, out);
            }
            return;
    }
    out += static_cast<char>(byte);
}

void TelnetCodec::decode(std::string_view received, Decoded& out) {
    filtered_.clear();
    compression_filter_.filter(received, filtered_);
    sending_ = &out.replies;
    decoding_ = &out;
    telnet_recv(telnet_, filtered_.data(), filtered_.size());
    sending_ = nullptr;
    decoding_ = nullptr;
}

void TelnetCodec::encode(std::string_view bytes, std::string& out) {
    sending_ = &out;
    telnet_send(telnet_, bytes.data(), bytes.size());
    sending_ = nullptr;
}

void TelnetCodec::on_event(telnet_t*, telnet_event_t* event, void* self) {
    static_cast<TelnetCodec*>(self)->handle(*event);
}

void TelnetCodec::handle(const telnet_event_t& event) {
    switch (event.type) {
        case TELNET_EV_SEND:
            if (sending_ != nullptr) sending_->append(event.data.buffer, event.data.size);
            break;
        case TELNET_EV_DATA:
            take_data({event.data.buffer, event.data.size});
            break;
        case TELNET_EV_WILL:
            // The caller agreed to name its terminal: ask, once.
            if (event.neg.telopt == TELNET_TELOPT_TTYPE && !asked_terminal_type_) {
                asked_terminal_type_ = true;
                telnet_ttype_send(telnet_);
            }
            break;
        case TELNET_EV_SUBNEGOTIATION:
            if (event.sub.telopt == TELNET_TELOPT_NAWS && event.sub.size == 4 &&
                decoding_ != nullptr) {
                const auto* b = reinterpret_cast<const unsigned char*>(event.sub.buffer);
                const int cols = b[0] << 8 | b[1];
                const int rows = b[2] << 8 | b[3];
                // Zero means the client does not know that dimension.
                if (cols > 0 && rows > 0) decoding_->window = platform::TerminalSize{rows, cols};
            }
            break;
        case TELNET_EV_TTYPE:
            if (event.ttype.cmd == TELNET_TTYPE_IS && decoding_ != nullptr) {
                decoding_->terminal_type = std::string(event.ttype.name);
            }
            break;
        case TELNET_EV_IAC:
            // A client that keeps Ctrl-C to itself sends Interrupt Process instead.
            if (event.iac.cmd == TELNET_IP) take_data("\x03");
            break;
        default:
            // Refusals, warnings and protocol errors: the parser has recovered; nothing to do.
            break;
    }
}

void TelnetCodec::take_data(std::string_view data) {
    if (decoding_ == nullptr) return;
    std::string& keys = decoding_->keys;
    for (char c : data) {
        if (after_cr_ && (c == '\0' || c == '\n')) {
            after_cr_ = false;
            continue;
        }
        after_cr_ = c == '\r';
        keys += c;
    }
}

}  // namespace terminal
