#include "store/run_ending.hpp"

#include <signal.h>

namespace store {

Ended ending_of(const EndFacts& facts) {
    using Kind = host::EndCause::Kind;
    switch (facts.cause.kind) {
        case Kind::error:
            return {RunEnding::error, facts.cause.number};
        case Kind::failure:
            return {RunEnding::error, host::ProgramEnd::failure_status};
        default:
            break;
    }
    if (facts.answers_complete) return {RunEnding::complete};
    switch (facts.cause.kind) {
        case Kind::break_key:
            return {RunEnding::break_key};
        case Kind::signal:
            if (facts.cause.number != SIGHUP) return {RunEnding::terminated};
            // A time limit ends a run as a hang-up does.
            if (facts.time_up == platform::ConsoleLink::TimeUp::idle) return {RunEnding::idle};
            if (facts.time_up == platform::ConsoleLink::TimeUp::end_of_call) {
                return {RunEnding::time_up};
            }
            return {RunEnding::hang_up};
        default:
            // The dialogue's end statement before the closing screen: no role was picked.
            return {RunEnding::refused_role};
    }
}

}  // namespace store
