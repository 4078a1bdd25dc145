/*
 * Checks, row by row, how ending_of boils the facts of a finished run down to one Ended value. An
 * error or failure outranks everything, then a closing screen that was read, and only then what
 * stopped the run.
 */
#include "store/run_ending.hpp"

#include <gtest/gtest.h>
#include <signal.h>

namespace store {
namespace {

using Kind = host::EndCause::Kind;
using TimeUp = platform::ConsoleLink::TimeUp;

TEST(RunEnding, IsTheErrorThenTheClosingScreenThenWhatStoppedTheRun) {
    const struct {
        const char* what;
        // The cause with its number, whether the closing screen was read, and the time limit that
        // ran out, if one did. The limit refines SIGHUP only: with TimeUp::idle a SIGHUP is idle,
        // but a SIGTERM stays terminated.
        EndFacts facts;
        // The cause's number is expected back only for errors and failures, as with 61 and 255.
        Ended ended;
    } cases[] = {
        {"closing screen read", {{Kind::end_statement, 0}, true, {}}, {RunEnding::complete}},
        {"no role picked", {{Kind::end_statement, 0}, false, {}}, {RunEnding::refused_role}},
        {"Ctrl-C", {{Kind::break_key, 0}, false, {}}, {RunEnding::break_key}},
        {"hang-up", {{Kind::signal, SIGHUP}, false, {}}, {RunEnding::hang_up}},
        {"idle", {{Kind::signal, SIGHUP}, false, TimeUp::idle}, {RunEnding::idle}},
        {"time up", {{Kind::signal, SIGHUP}, false, TimeUp::end_of_call}, {RunEnding::time_up}},
        {"SIGTERM", {{Kind::signal, SIGTERM}, false, {}}, {RunEnding::terminated}},
        {"SIGTERM after a limit",
         {{Kind::signal, SIGTERM}, false, TimeUp::idle},
         {RunEnding::terminated}},
        {"hang-up at the closing screen",
         {{Kind::signal, SIGHUP}, true, {}},
         {RunEnding::complete}},
        {"Ctrl-C at the closing screen", {{Kind::break_key, 0}, true, {}}, {RunEnding::complete}},
        {"disk full", {{Kind::error, 61}, false, {}}, {RunEnding::error, 61}},
        {"disk full at the last close", {{Kind::error, 61}, true, {}}, {RunEnding::error, 61}},
        {"the program failed", {{Kind::failure, 255}, true, {}}, {RunEnding::error, 255}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ending_of(c.facts), c.ended) << c.what;
}

}  // namespace
}  // namespace store
