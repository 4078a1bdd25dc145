#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The names a store files applications under: when the run began, its node, process and
// sequence, the caller's handle and how the run ended, written and read back. One name holds it
// all, so one rename files the bytes and their ending together.

namespace store {

// How a run that left an application behind ended. It is kept in the filed application's name,
// so one rename files the application and its ending together and the bytes stay as written.
enum class RunEnding : std::uint8_t {
    complete,      // the closing screen was reached
    break_key,     // Ctrl-C
    refused_role,  // no valid role was picked
    hang_up,       // the caller's line dropped
    idle,          // no key for the door's idle limit
    time_up,       // the caller's time on the board ran out
    terminated,    // a terminating signal
    error,         // a run-time error, whose number is kept too
    killed,        // found unfinished by a later run
};

struct Ended {
    RunEnding how = RunEnding::complete;
    int error_number = 0;  // 1 to 255 for an error, else 0

    friend bool operator==(const Ended&, const Ended&) = default;
};

// The word for an ending, as the name and the listing show it: "complete", "break",
// "refused-role", "hang-up", "idle", "time-up", "terminated", "error", "killed".
std::string_view ending_word(RunEnding how);
std::optional<RunEnding> ending_of_word(std::string_view word);
// The ending as a filed name holds it: the word, and for an error its number ("error-61").
std::string ended_text(Ended ended);

// What an application's name tells: when the run began, on which node, in which process, and
// whose it is.
struct ApplicationName {
    std::int64_t received = 0;  // seconds since 1970-01-01 00:00 UTC
    int node = 0;               // 0 when no node is known
    std::int64_t process = 0;
    std::string handle;  // as reduced_handle gives it
    int sequence = 0;    // above 0 when the name without it was taken already

    friend bool operator==(const ApplicationName&, const ApplicationName&) = default;
};

// The handle as a file name may hold it: its ASCII letters and digits, upper-cased as the DOS
// names the applicants are asked to give, at most 8 of them; "NONAME" when none is left.
std::string reduced_handle(std::string_view handle_answer);

// The name while the run writes the application:
//   20261225T210543Z_node3_pid12345_SKYWALKR.APP   (a sequence adds "-2" to the handle)
std::string writing_name(const ApplicationName& name);
// The name once the application is filed: the writing name with the ending before ".APP",
//   20261225T210543Z_node3_pid12345_SKYWALKR.complete.APP, ....error-61.APP
std::string filed_name(const ApplicationName& name, Ended ended);

struct ParsedName {
    ApplicationName name;
    std::optional<Ended> ended;  // absent in a writing name
};

// Reads back either form; nullopt for any other name, so foreign files are passed over.
std::optional<ParsedName> parse_application_name(std::string_view file_name);

// A name as new/ or cur/ may hold it: the filed name, then, once a reader has had it, Maildir's
// info: ":2," and the flags in ASCII order, "S" among them when it has been seen. A mail reader
// pointed at the store keeps the name and changes the flags.
struct StoredName {
    std::string filed;  // the name before the info
    std::string flags;  // after ":2,"; empty for info of any other form, or none
    bool seen() const;
};
StoredName split_stored_name(std::string_view name);
// The name as cur/ holds it once the flag is among its flags: "....complete.APP:2,S".
std::string name_with_flag(const StoredName& name, char flag);
constexpr char kSeenFlag = 'S';

// The moment as ISO 8601 in UTC: 2026-12-25T21:05:43Z.
std::string iso_8601_utc(std::int64_t seconds);

}  // namespace store
