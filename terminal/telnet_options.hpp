#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>

// Which telnet options are on at each end of the link, kept by the Q method of RFC 1143 so that
// no exchange of requests can loop. Each end of each option is off, on, or asked for by us and
// not yet answered. We only ever ask for an option to be turned on, never off, so the method's
// "want no" states and its queue never arise here. An option we do not take is refused once and
// afterwards ignored.

namespace terminal {

class TelnetOptions {
  public:
    // Which end of the link uses an option: ours (their DO asks us, our WILL offers) or theirs
    // (their WILL offers, our DO asks them).
    enum class End : std::uint8_t { ours, theirs };

    // The options we agree to use at our end, and to have the far end use at its end.
    TelnetOptions(std::initializer_list<std::uint8_t> ours,
                  std::initializer_list<std::uint8_t> theirs);

    // Asks for an option to be on: our WILL or DO, appended to `out`.
    void ask(End end, std::uint8_t option, std::string& out);
    // The far end's WILL, WONT, DO or DONT for an option: the answer, if one is due, is
    // appended to `out`. Returns the option's new state at that end when it changed (a request
    // of ours refused counts as a change to off).
    std::optional<bool> receive(std::uint8_t verb, std::uint8_t option, std::string& out);

    bool on(End end, std::uint8_t option) const { return side(end, option).state == State::on; }

  private:
    enum class State : std::uint8_t { off, on, asked };
    struct Side {
        State state = State::off;
        bool acceptable = false;
        bool refused = false;  // we said no once; the far end's asking again is ignored
    };

    Side& side(End end, std::uint8_t option) {
        return end == End::ours ? ours_[option] : theirs_[option];
    }
    const Side& side(End end, std::uint8_t option) const {
        return end == End::ours ? ours_[option] : theirs_[option];
    }

    std::array<Side, 256> ours_{};
    std::array<Side, 256> theirs_{};
};

}  // namespace terminal
