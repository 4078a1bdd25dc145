#pragma once

#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "program/exit_status.hpp"

// The command line parsed into what it asks for, the one-line refusal of a bad one, and the
// help and version texts.

namespace program {

enum class Action {
    run,      // the dialogue
    help,     // the usage on standard output
    version,  // the name and version on standard output
    list,     // the applications of a store, one a line
    show,     // applications, each answer after its question
    mail,     // applications as mail messages for the group
    seen,     // applications of a store filed as read
};

// What the arguments asked for.
struct CommandLine {
    Action action = Action::run;
    // The board's drop file (or a folder that holds it), which tells who the caller is.
    std::optional<std::string> drop_file_path;
    // --list: JSON lines instead of a table, only some applications, and the store's folder
    // when one is given.
    bool json = false;
    bool unseen_only = false;
    bool complete_only = false;
    std::optional<std::string> store_folder;
    // --show, --mail and --seen: the application files, in the order given.
    std::vector<std::string> files;
};

// An argument the program does not take: the one line that names it.
class CommandLineError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The arguments after the program's name. Throws CommandLineError for anything it does not know.
CommandLine parse_command_line(std::span<const std::string_view> arguments);

// The text of --help and of --version, each ending with a line feed.
std::string help_text();
std::string version_text();

}  // namespace program
