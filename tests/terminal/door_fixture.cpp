/*
 * Sets up a folder for a door run, supplies the keys of a whole run, and reads back what the run
 * filed. Tests call prepare() before starting a client with the options from door_in(), and send
 * keys passed through on_the_wire(). The same keys can be typed on a pseudo-terminal, which gives
 * an ALD.APP to compare with the filed one.
 */
#include "tests/terminal/door_fixture.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>

#include "tests/support/text.hpp"

namespace terminal_test {

namespace {

using test_support::numbered;

}  // namespace

const std::string kGeneral = "\rhandle\rshort\rreal name\r19\rstreet\rIrvine\rCA\r555\rwhere\r";
// The file's order is not the order of asking: "where" is answered last but stands before "CA" and
// "555".
const std::string kGeneralLines =
    "handle\r\nshort\r\nreal name\r\n19\r\nstreet\r\nIrvine\r\nwhere\r\nCA\r\n555\r\n";
// Built from kGeneral, so it must stay below it: constants in one file are initialised from top to
// bottom.
const std::string kCourierRun = kGeneral + "1\r" + numbered("c", 15) + "y\r\r";

std::string on_the_wire(const std::string& keys, const std::string& enter) {
    std::string bytes;
    for (char c : keys)
        bytes += c == '\r' ? enter : std::string(1, c);
    return bytes;
}

void prepare(const WorkFolder& folder, const std::string& settings) {
    folder.write("aldoran.add", read_file(fixtures_dir() + "/../../docs/sample/aldoran.add"));
    if (!settings.empty()) folder.write("aldoran.ini", settings);
}

TelnetOptions door_in(const WorkFolder& folder, const std::string& terminal_type) {
    TelnetOptions options;
    options.argv = {build_dir_binary()};
    options.cwd = folder.path();
    options.terminal_type = terminal_type;
    options.stderr_file = folder.path() + "/.stderr";
    return options;
}

std::optional<Filed> the_filed_application(const WorkFolder& folder) {
    const auto filed = store_files(folder, "new");
    // A file left in "tmp" counts as not filed, even with one in "new".
    if (filed.size() != 1 || !store_files(folder, "tmp").empty()) return std::nullopt;
    return Filed{filed.begin()->second, ending_in(filed.begin()->first)};
}

std::string ending_in(const std::string& filed_name) {
    const auto parsed = store::parse_application_name(filed_name);
    return parsed && parsed->ended ? store::ended_text(*parsed->ended) : std::string();
}

std::optional<store::ApplicationName> parts_of(const std::string& filed_name) {
    const auto parsed = store::parse_application_name(filed_name);
    if (!parsed) return std::nullopt;
    return parsed->name;
}

std::string application_on_a_terminal(const std::string& keys) {
    WorkFolder folder;
    prepare(folder);
    TerminalSession session(program_in(folder));
    // EXPECT, since ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(session.wait_for_text("Press Any Key"));
    session.type(keys);
    EXPECT_EQ(session.wait_exit(std::chrono::seconds(20)), 0) << session.screen_text();
    return folder.read("ALD.APP").value_or("(none)");
}

}  // namespace terminal_test
