#pragma once

#include <optional>

#include "host/program_end.hpp"
#include "platform/console_link.hpp"
#include "store/application_name.hpp"

// How a run ended, as its filed name keeps it, from what the run knows at its end: the error,
// the closing screen, or what stopped it.

namespace store {

// What a run knows of its end, for the record kept with its application.
struct EndFacts {
    host::EndCause cause;
    bool answers_complete = false;  // every answer was written and the closing screen came
    // The time limit that let the caller go, if one did.
    std::optional<platform::ConsoleLink::TimeUp> time_up;
};

// How the run ended, as its application's name keeps it. An error, even one found while the
// files were closed, says more than anything else; then the closing screen; then what stopped
// the run first.
Ended ending_of(const EndFacts& facts);

}  // namespace store
