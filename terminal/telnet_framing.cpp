/*
 * Walks the input through state_, one byte at a time except for plain data, which feed hands over
 * in runs. state_, verb_, sub_option_ and payload_ outlive the call, so a read may end in the
 * middle of a command and the next feed carries on from there. The receiver is called in stream
 * order while feed runs, with views into the caller's buffer or payload_, so it must use or copy
 * them before it returns.
 */
#include "terminal/telnet_framing.hpp"

#include "terminal/telnet_protocol.hpp"

namespace terminal {

void TelnetFraming::feed(std::string_view bytes, Receiver& receiver) {
    constexpr char kIac = static_cast<char>(telnet::IAC);
    std::size_t at = 0;
    while (at < bytes.size()) {
        if (state_ == State::data) {
            // Data comes in runs; only an IAC stops one.
            const std::size_t iac = bytes.find(kIac, at);
            const std::size_t end = iac == std::string_view::npos ? bytes.size() : iac;
            if (end > at) receiver.data(bytes.substr(at, end - at));
            if (iac == std::string_view::npos) return;
            state_ = State::command;
            at = iac + 1;
            continue;
        }
        take(static_cast<std::uint8_t>(bytes[at]), receiver);
        ++at;
    }
}

void TelnetFraming::take(std::uint8_t byte, Receiver& receiver) {
    switch (state_) {
        case State::data:
            return;  // feed takes data in runs
        case State::command:
            if (byte == telnet::IAC) {
                receiver.data("\xff");
                state_ = State::data;
            } else if (byte >= telnet::WILL && byte <= telnet::DONT) {
                // WILL to DONT are the consecutive values 251 to 254, so one range test catches
                // all four. The verb waits here because its option may come in a later read.
                verb_ = byte;
                state_ = State::option;
            } else if (byte == telnet::SB) {
                state_ = State::sub_option;
            } else {
                receiver.command(byte);
                state_ = State::data;
            }
            return;
        case State::option:
            receiver.negotiation(verb_, byte);
            state_ = State::data;
            return;
        case State::sub_option:
            sub_option_ = byte;
            payload_.clear();
            collecting_ = receiver.takes_subnegotiation(byte);
            state_ = State::sub_data;
            return;
        case State::sub_data:
            if (byte == telnet::IAC) {
                state_ = State::sub_command;
            } else {
                keep(byte);
            }
            return;
        case State::sub_command:
            // Set first, so that anything but SE stays inside the subnegotiation. A payload sent
            // as 0 255 255 is kept as 0 255.
            state_ = State::sub_data;
            if (byte == telnet::SE) {
                if (collecting_) receiver.subnegotiation(sub_option_, payload_);
                collecting_ = false;
                payload_.clear();
                state_ = State::data;
            } else if (byte == telnet::IAC) {
                keep(byte);
            } else {
                // No command belongs inside a subnegotiation: this one is broken, and is read
                // no further, but it still ends only at IAC SE.
                collecting_ = false;
                payload_.clear();
            }
            return;
    }
}

void TelnetFraming::keep(std::uint8_t byte) {
    if (!collecting_) return;
    // The 512th byte still fits; the 513th drops the whole payload, and the bytes after it are
    // skipped until IAC SE.
    if (payload_.size() == longest_subnegotiation) {
        collecting_ = false;
        payload_.clear();
        return;
    }
    payload_ += static_cast<char>(byte);
}

}  // namespace terminal
