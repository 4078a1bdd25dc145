#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/terminal/program_fixture.hpp"

// Runs of --list and --show with their streams redirected, and stores made for them.

namespace terminal_test {

struct ViewRun {
    int status = -1;
    std::string out;
    std::string err;
};

// The program with these arguments in the folder, standard streams redirected. `before` goes
// in front of the program on the command line (a command that runs it as another user).
ViewRun run_view(const WorkFolder& folder, const std::vector<std::string>& arguments,
                 const std::string& locale = "C.UTF-8",
                 const std::vector<std::string>& before = {});

// Each line ended by CR LF, as the application file has them.
std::string crlf_lines(const std::vector<std::string>& lines);

// Nine general answers in the file's order, with this handle and real name.
std::vector<std::string> general(const std::string& handle, const std::string& real_name);

std::vector<std::string> plus(std::vector<std::string> lines, const std::vector<std::string>& more);

// Writes the file, making the folders on its way.
void put(const std::filesystem::path& path, const std::string& bytes);

// Every path under the folder with its bytes ("/" for a folder), to see that nothing changed.
std::map<std::string, std::string> snapshot(const std::filesystem::path& folder);

}  // namespace terminal_test
