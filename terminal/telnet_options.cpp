#include "terminal/telnet_options.hpp"

#include "terminal/telnet_protocol.hpp"

namespace terminal {

namespace {

void append_command(std::string& out, std::uint8_t verb, std::uint8_t option) {
    out += static_cast<char>(telnet::IAC);
    out += static_cast<char>(verb);
    out += static_cast<char>(option);
}

}  // namespace

TelnetOptions::TelnetOptions(std::initializer_list<std::uint8_t> ours,
                             std::initializer_list<std::uint8_t> theirs) {
    for (const std::uint8_t option : ours)
        ours_[option].acceptable = true;
    for (const std::uint8_t option : theirs)
        theirs_[option].acceptable = true;
}

void TelnetOptions::ask(End end, std::uint8_t option, std::string& out) {
    Side& s = side(end, option);
    if (s.state != State::off) return;
    s.state = State::asked;
    append_command(out, end == End::ours ? telnet::WILL : telnet::DO, option);
}

std::optional<bool> TelnetOptions::receive(std::uint8_t verb, std::uint8_t option,
                                           std::string& out) {
    // Their WILL and WONT are about their end, and we answer DO or DONT; their DO and DONT
    // are about ours, and we answer WILL or WONT.
    const bool about_theirs = verb == telnet::WILL || verb == telnet::WONT;
    const bool wants_on = verb == telnet::WILL || verb == telnet::DO;
    const std::uint8_t yes = about_theirs ? telnet::DO : telnet::WILL;
    const std::uint8_t no = about_theirs ? telnet::DONT : telnet::WONT;
    Side& s = side(about_theirs ? End::theirs : End::ours, option);

    switch (s.state) {
        case State::off:
            if (!wants_on) return std::nullopt;  // off already: nothing to acknowledge
            if (s.acceptable) {
                s.state = State::on;
                append_command(out, yes, option);
                return true;
            }
            if (!s.refused) {
                s.refused = true;
                append_command(out, no, option);
            }
            return std::nullopt;
        case State::on:
            if (wants_on) return std::nullopt;  // on already: answering again could loop
            s.state = State::off;
            append_command(out, no, option);
            return false;
        case State::asked:
            // The answer to our request; it is not answered back.
            s.state = wants_on ? State::on : State::off;
            return wants_on;
    }
    return std::nullopt;
}

}  // namespace terminal
