#include "terminal/telnet_codec.hpp"

#include "terminal/telnet_protocol.hpp"

namespace terminal {

namespace {

using End = TelnetOptions::End;

// The keys a line editor (or a command's terminal) takes for what telnet's editing commands ask.
constexpr char kBreakKey = '\x03';        // Ctrl-C
constexpr char kEraseCharacter = '\x7f';  // DEL, the caller's Backspace
// Ctrl-U erases the reply; Esc would too, but a lone Esc is only known for one after a wait.
constexpr char kEraseLine = '\x15';
constexpr char kAskTerminalType[] = {
    static_cast<char>(telnet::IAC),   static_cast<char>(telnet::SB),
    static_cast<char>(telnet::TTYPE), static_cast<char>(telnet::TTYPE_SEND),
    static_cast<char>(telnet::IAC),   static_cast<char>(telnet::SE)};

}  // namespace

TelnetCodec::TelnetCodec(Start start)
    : start_(start),
      options_({telnet::ECHO, telnet::SGA, telnet::BINARY},
               {telnet::SGA, telnet::BINARY, telnet::NAWS, telnet::TTYPE}),
      // A board's link was settled before we got it.
      settled_(start == Start::inherited) {}

std::string TelnetCodec::greeting() {
    std::string out;
    if (start_ == Start::inherited) return out;
    options_.ask(End::ours, telnet::ECHO, out);
    options_.ask(End::ours, telnet::SGA, out);
    options_.ask(End::ours, telnet::BINARY, out);
    options_.ask(End::theirs, telnet::BINARY, out);
    options_.ask(End::theirs, telnet::NAWS, out);
    options_.ask(End::theirs, telnet::TTYPE, out);
    return out;
}

void TelnetCodec::decode(std::string_view received, Decoded& out) {
    out_ = &out;
    framing_.feed(received, *this);
    out_ = nullptr;
}

void TelnetCodec::encode(std::string_view bytes, std::string& out) {
    out.reserve(out.size() + bytes.size());
    for (const char c : bytes) {
        out += c;
        if (c == static_cast<char>(telnet::IAC)) out += c;
    }
}

void TelnetCodec::data(std::string_view bytes) {
    for (const char c : bytes)
        key(c);
}

void TelnetCodec::key(char byte) {
    if (after_cr_ && (byte == '\0' || byte == '\n')) {
        after_cr_ = false;
        return;
    }
    after_cr_ = byte == '\r';
    out_->keys += byte;
}

void TelnetCodec::command(std::uint8_t command) {
    switch (command) {
        case telnet::IP:
        case telnet::BRK:
            key(kBreakKey);
            return;
        case telnet::EC:
            key(kEraseCharacter);
            return;
        case telnet::EL:
            key(kEraseLine);
            return;
        case telnet::AYT:
            out_->are_you_there = true;
            return;
        default:
            return;  // NOP, DM, GA and the rest change nothing
    }
}

void TelnetCodec::negotiation(std::uint8_t verb, std::uint8_t option) {
    const std::optional<bool> now_on = options_.receive(verb, option, out_->replies);
    if (!now_on) return;
    const bool about_theirs = verb == telnet::WILL || verb == telnet::WONT;
    if (about_theirs && option == telnet::TTYPE) {
        if (*now_on && !asked_terminal_type_) {
            asked_terminal_type_ = true;
            out_->replies.append(kAskTerminalType, sizeof kAskTerminalType);
        }
        if (!*now_on) settled_ = true;  // it will not name one
    }
    if (!about_theirs && option == telnet::BINARY && !*now_on) out_->binary_refused = true;
}

bool TelnetCodec::takes_subnegotiation(std::uint8_t option) {
    if (option != telnet::NAWS && option != telnet::TTYPE) return false;
    // A board's link agreed them before we got it.
    return start_ == Start::inherited || options_.on(End::theirs, option);
}

void TelnetCodec::subnegotiation(std::uint8_t option, std::string_view payload) {
    if (option == telnet::NAWS) {
        take_window_size(payload);
        return;
    }
    if (payload.empty() || static_cast<std::uint8_t>(payload[0]) != telnet::TTYPE_IS) return;
    out_->terminal_type = std::string(payload.substr(1));
    settled_ = true;
}

void TelnetCodec::take_window_size(std::string_view payload) {
    if (payload.size() != 4) return;
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(payload[i]); };
    const int cols = byte(0) << 8 | byte(1);
    const int rows = byte(2) << 8 | byte(3);
    // Zero means the client does not know that dimension.
    if (cols > 0 && rows > 0) out_->window = platform::TerminalSize{rows, cols};
}

}  // namespace terminal
