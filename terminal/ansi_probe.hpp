#pragma once

#include <string>
#include <string_view>

#include "platform/link_codec.hpp"

// Asks a caller's terminal whether it has ANSI, as boards do, when its name does not say: once
// the far end names a terminal the profile table does not know, a cursor position request
// (CSI 6 n) goes back, and the report an ANSI terminal answers with (CSI row ; column R) is
// taken out of what arrives, so neither the keyboard nor a running command sees it;
// Decoded::ansi_confirmed tells that it came. Only then: a teletype would print the request.
// A report cut across two reads passes on as keys: taking it whole would mean holding back
// every Esc the caller types.

namespace terminal {

class AnsiProbe final : public platform::LinkCodec {
  public:
    explicit AnsiProbe(platform::LinkCodec& inner) : inner_(inner) {}

    std::string greeting() override { return inner_.greeting(); }
    void decode(std::string_view received, Decoded& out) override;
    void encode(std::string_view bytes, std::string& out) override { inner_.encode(bytes, out); }
    // A name the profile table does not know is drawn for only once the answer is in: a
    // terminal sends it in about the time the name takes, and the wait has its own limit.
    bool settled() const override { return inner_.settled() && (answered_ || !unknown_name_); }

    // The far end named a terminal the profile table does not know, and has not answered as an
    // ANSI terminal (yet).
    bool unproven() const { return unknown_name_ && !answered_; }

  private:
    platform::LinkCodec& inner_;
    bool answered_ = false;
    bool unknown_name_ = false;  // the far end named a terminal the table does not hold
    bool asked_ = false;
};

}  // namespace terminal
