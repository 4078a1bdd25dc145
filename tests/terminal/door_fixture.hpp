#pragma once

// What the tests of the program as a door share: the folder a board sets up, the client that
// calls it, and a run's keys as a telnet client sends them.

#include <signal.h>

#include <optional>
#include <string>

#include "store/application_name.hpp"
#include "tests/terminal/program_fixture.hpp"
#include "tests/terminal/telnet_session.hpp"

namespace terminal_test {

// A run that ends as a dropped line does: by SIGHUP.
inline constexpr int kHungUp = 128 + SIGHUP;

// The key at the title and the nine general answers, and the lines they leave in ALD.APP.
extern const std::string kGeneral;
extern const std::string kGeneralLines;
// From the title to the end of the closing screen, as a courier who calls long distance.
extern const std::string kCourierRun;

// Each Enter as a telnet client sends it (CR NUL unless told).
std::string on_the_wire(const std::string& keys, const std::string& enter = std::string("\r\0", 2));

// The sample advert in the folder, and the settings when given.
void prepare(const WorkFolder& folder, const std::string& settings = "");

// A client that calls the program in the folder, on its standard input and output.
TelnetOptions door_in(const WorkFolder& folder, const std::string& terminal_type = "ANSI");

// A door keeps the application in its store: the one file filed there, and how its run ended.
struct Filed {
    std::string bytes;
    std::string ending;  // the word in the file's name, "complete" or "hang-up"
};
std::optional<Filed> the_filed_application(const WorkFolder& folder);

// A filed name read back by the store's own reader: how the run ended ("hang-up", "error-61"),
// and the name's parts. Empty and nullopt for a name the store does not file.
std::string ending_in(const std::string& filed_name);
std::optional<store::ApplicationName> parts_of(const std::string& filed_name);

// What the same keys leave in ALD.APP on a pseudo-terminal.
std::string application_on_a_terminal(const std::string& keys);

}  // namespace terminal_test
