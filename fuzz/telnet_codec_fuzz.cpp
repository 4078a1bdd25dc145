// The telnet layer on any bytes from a caller's socket: what it makes of them does not depend on
// how the socket's reads split them, nothing inside a subnegotiation is ever a key, what it sends
// back is bounded by what it received, plain data passes as it came, a reported window has a
// size, and what we send comes back as the same keys through another codec.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.hpp"
#include "terminal/telnet_codec.hpp"

namespace {

using terminal::TelnetCodec;
using Decoded = platform::LinkCodec::Decoded;

constexpr char kIac = '\xff';
// The most a codec sends unasked: its request for the terminal's name (IAC SB TTYPE SEND IAC
// SE). Every other reply answers a command of at least its own length.
constexpr std::size_t kUnaskedReplies = 6;

std::string describe(const Decoded& d) {
    std::string out =
        "keys \"" + fuzz::printable(d.keys) + "\" replies \"" + fuzz::printable(d.replies) + "\"";
    if (d.window)
        out += " window " + std::to_string(d.window->rows) + "x" + std::to_string(d.window->cols);
    if (d.terminal_type) out += " type \"" + fuzz::printable(*d.terminal_type) + "\"";
    if (d.binary_refused) out += " binary refused";
    if (d.are_you_there) out += " are you there";
    return out;
}

bool same(const Decoded& a, const Decoded& b) {
    const bool windows =
        a.window.has_value() == b.window.has_value() &&
        (!a.window || (a.window->rows == b.window->rows && a.window->cols == b.window->cols));
    return a.keys == b.keys && a.replies == b.replies && windows &&
           a.terminal_type == b.terminal_type && a.binary_refused == b.binary_refused &&
           a.are_you_there == b.are_you_there;
}

std::string keys_of(TelnetCodec::Start start, std::string_view received) {
    TelnetCodec codec(start);
    codec.greeting();
    Decoded decoded;
    codec.decode(received, decoded);
    return decoded.keys;
}

// A subnegotiation of `option` with `body` inside, as it is but for one thing: only the IAC SE
// added here may end it (an IAC SE inside gets its IAC doubled, and a last lone IAC its pair).
std::string subnegotiation(std::uint8_t option, std::string_view body, bool closed) {
    std::string out = "\xff\xfa";
    out += static_cast<char>(option);
    bool after_iac = false;
    for (const char c : body) {
        if (after_iac && c == '\xf0') out += kIac;
        out += c;
        after_iac = !after_iac && c == kIac;
    }
    if (after_iac) out += kIac;
    if (closed) out += "\xff\xf0";
    return out;
}

}  // namespace

// The input: a byte of choices (bit 0: a link a board negotiated; bit 1: the caller agrees to
// report its size and name first; bit 2: the subnegotiation put in is closed), a seed for where
// the reads end, the option of a subnegotiation put in, where it goes and how long it is, and
// the bytes received.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    const std::uint8_t choices = input.byte();
    const auto start =
        (choices & 1) != 0 ? TelnetCodec::Start::inherited : TelnetCodec::Start::negotiate;
    const unsigned cut_seed = input.byte();
    const std::uint8_t inserted_option = input.byte();
    const std::uint8_t layout = input.byte();
    const std::string_view received = input.rest();
    const std::string context =
        "received \"" + fuzz::printable(received) + "\" cuts " + std::to_string(cut_seed);

    TelnetCodec whole(start);
    whole.greeting();
    Decoded at_once;
    whole.decode(received, at_once);

    TelnetCodec split(start);
    split.greeting();
    Decoded in_pieces;
    unsigned seed = cut_seed;
    for (std::size_t at = 0; at < received.size();) {
        seed = seed * 1103515245U + 12345U;
        const std::size_t length = 1 + (seed >> 16) % 7;
        split.decode(received.substr(at, length), in_pieces);
        at += length;
    }
    FUZZ_CHECK(
        same(at_once, in_pieces) && whole.settled() == split.settled(),
        context + "\nat once:   " + describe(at_once) + "\nin pieces: " + describe(in_pieces));

    FUZZ_CHECK(at_once.replies.size() <= received.size() + kUnaskedReplies,
               context + " " + describe(at_once));
    if (at_once.window) {
        FUZZ_CHECK(at_once.window->rows > 0 && at_once.window->cols > 0,
                   context + " " + describe(at_once));
    }
    // Without IAC and CR there is no protocol and no line end to read: the keys are the bytes.
    if (received.find_first_of("\xff\r") == std::string_view::npos) {
        FUZZ_CHECK(at_once.keys == received && at_once.replies.empty(),
                   context + " " + describe(at_once));
    }

    // A subnegotiation put between data and what follows adds no key, whatever it holds and
    // however long: the keys are those of the same bytes without it. Unclosed, it takes every
    // byte after it. What comes before is data only (with the size and name agreed first, so
    // that those options' subnegotiations are read too), so that it starts outside a command.
    {
        const std::size_t first = std::min<std::size_t>(received.size(), (layout & 0x0F) * 16U);
        const std::size_t length =
            std::min<std::size_t>(received.size() - first, (layout >> 4) * 64U);
        std::string before = (choices & 2) != 0 ? "\xff\xfb\x1f\xff\xfb\x18" : "";
        for (const char c : received.substr(0, first))
            if (c != kIac) before += c;
        const std::string_view body = received.substr(first, length);
        const std::string_view after = received.substr(first + length);
        const bool closed = (choices & 4) != 0;
        const std::string with = before + subnegotiation(inserted_option, body, closed) +
                                 std::string(closed ? after : "");
        const std::string without = before + std::string(closed ? after : "");
        const std::string keys_with = keys_of(start, with);
        const std::string keys_without = keys_of(start, without);
        FUZZ_CHECK(keys_with == keys_without, "received \"" + fuzz::printable(with) +
                                                  "\": keys \"" + fuzz::printable(keys_with) +
                                                  "\", without the subnegotiation \"" +
                                                  fuzz::printable(keys_without) + "\"");
    }

    // What we send, read by another codec, is what we sent: IAC doubled and undoubled, and
    // line ends kept. CR is left out: the far end reads CR LF and CR NUL as one Enter.
    std::string text(received);
    std::replace(text.begin(), text.end(), '\r', '\n');
    TelnetCodec sender(TelnetCodec::Start::inherited);
    std::string wire;
    sender.encode(text, wire);
    TelnetCodec receiver(TelnetCodec::Start::inherited);
    Decoded back;
    receiver.decode(wire, back);
    FUZZ_CHECK(back.keys == text, "sent \"" + fuzz::printable(text) + "\" as \"" +
                                      fuzz::printable(wire) + "\", read " + describe(back));
    return 0;
}
