/*
 * Turns the program's arguments into a CommandLine, and holds the help and version texts. The
 * parser walks the arguments once, left to right, and keeps the chosen action in the result, so
 * what an operand means depends on the options before it. Each mistake ends in refuse, which
 * throws CommandLineError, so the caller gets a checked result or an exception. Rules that tie an
 * option to an action wait until the walk is over, since the two may come in either order.
 */
#include "program/command_line.hpp"

#include <cstdio>
#include <utility>

#include "program/version.hpp"

namespace program {

namespace {

// The argument as it can be shown on one line: control bytes escaped, the rest as given.
std::string shown(std::string_view argument) {
    std::string out = "'";
    for (const char c : argument) {
        // Where char is signed, a byte from 0x80 up would be negative and pass the test for
        // control bytes; the cast lets UTF-8 text through unchanged.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            // Four characters and the closing NUL: an escape byte becomes \x1B.
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02X", byte);
            out += escape;
        } else {
            out += c;
        }
    }
    return out + "'";
}

// Callers count on this never returning: they go on to use the value just checked, with no return
// or else of their own.
[[noreturn]] void refuse(const std::string& what) {
    throw CommandLineError(what + "; see 'aldoran --help'");
}

void set_action(CommandLine& line, Action action, std::string_view argument) {
    // Action::run stands for no action chosen yet, so a second action is refused even when it
    // repeats the first, as in "--list --list".
    if (line.action != Action::run) refuse("option " + shown(argument) + " with another action");
    line.action = action;
}

constexpr std::string_view kDropFileNeeded = "the path of a drop file";
constexpr std::string_view kFileNeeded = "the path of an application file";

void set_drop_file(CommandLine& line, std::string_view option, std::string_view path) {
    // Both spellings fill the same field, so "-D a --door32=b" is refused as well, and the message
    // names the second one.
    if (line.drop_file_path) refuse("option " + shown(option) + " given twice");
    if (path.empty()) refuse("option " + shown(option) + " needs " + std::string(kDropFileNeeded));
    line.drop_file_path = std::string(path);
}

void add_file(CommandLine& line, std::string_view option, std::string_view path) {
    if (path.empty()) refuse("option " + shown(option) + " needs " + std::string(kFileNeeded));
    line.files.emplace_back(path);
}

// The option that names an action that takes files, for a message about one of them.
std::string_view option_of(Action action) {
    // Any other action would come out as --seen, so ask takes_files first.
    return action == Action::show ? "--show" : action == Action::mail ? "--mail" : "--seen";
}

bool takes_files(Action action) {
    return action == Action::show || action == Action::mail || action == Action::seen;
}

}  // namespace

CommandLine parse_command_line(std::span<const std::string_view> arguments) {
    CommandLine line;
    bool options_ended = false;  // after "--" every argument is an operand
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        // The value of an option: the next argument, whatever it looks like.
        const auto next_value = [&](std::string_view option, std::string_view needed) {
            // Moves the loop's own index, so the value is not parsed again as an argument. In
            // "--show -- a" the "--" is therefore the first file and does not end the options.
            if (i + 1 == arguments.size())
                refuse("option " + shown(option) + " needs " + std::string(needed));
            return arguments[++i];
        };
        // A lone "-" is an operand, and so is an empty argument, as it does not start with "-".
        if (options_ended || !argument.starts_with("-") || argument == "-") {
            // Operands: the folder of --list, the files of the options that take files.
            if (takes_files(line.action)) {
                add_file(line, option_of(line.action), argument);
                continue;
            }
            // The folder must follow --list: in "store --list" the action is still run when
            // "store" is reached, so it is refused. A second folder is refused too.
            if (line.action != Action::list || line.store_folder) {
                refuse("unexpected argument " + shown(argument));
            }
            line.store_folder = std::string(argument);
        } else if (argument == "--") {
            options_ended = true;
        } else if (argument == "-h" || argument == "--help") {
            set_action(line, Action::help, argument);
        } else if (argument == "-V" || argument == "--version") {
            set_action(line, Action::version, argument);
        } else if (argument == "--list") {
            set_action(line, Action::list, argument);
        } else if (argument == "--json") {
            line.json = true;
        } else if (argument == "--unseen") {
            line.unseen_only = true;
        } else if (argument == "--complete") {
            line.complete_only = true;
        } else if (argument == "--show" || argument == "--mail" || argument == "--seen") {
            // The first file is the option's value, whatever it looks like; the rest are operands.
            set_action(line,
                       argument == "--show"   ? Action::show
                       : argument == "--mail" ? Action::mail
                                              : Action::seen,
                       argument);
            // The action is set first, so a clash with an earlier action is reported before a
            // missing file.
            add_file(line, argument, next_value(argument, kFileNeeded));
        } else if (argument.starts_with("--show=")) {
            set_action(line, Action::show, "--show");
            // Skips the 7 characters of "--show="; with nothing after them the path is empty and
            // add_file refuses it.
            add_file(line, "--show", argument.substr(7));
        } else if (argument.starts_with("--mail=")) {
            set_action(line, Action::mail, "--mail");
            add_file(line, "--mail", argument.substr(7));
        } else if (argument == "-D" || argument == "--door32") {
            set_drop_file(line, argument, next_value(argument, kDropFileNeeded));
        } else if (argument.starts_with("--door32=")) {
            set_drop_file(line, "--door32", argument.substr(9));
        } else if (argument.starts_with("-D")) {
            // Must come after the test for "-D" alone, which takes the next argument instead. Here
            // the path is attached: "-Ddoor.sys" gives "door.sys".
            set_drop_file(line, "-D", argument.substr(2));
        } else {
            // Only tells two mistakes apart: "--json=1" names a known option that takes no value,
            // while "--other=1" falls through to the unknown option below.
            const std::size_t equals = argument.find('=');
            if (argument.starts_with("--") && equals != std::string_view::npos) {
                const std::string_view name = argument.substr(0, equals);
                if (name == "--help" || name == "--version" || name == "--list" ||
                    name == "--json" || name == "--unseen" || name == "--complete") {
                    refuse("option " + shown(name) + " takes no value");
                }
            }
            refuse("unknown option " + shown(argument));
        }
    }
    // Checked after the loop so that "--json --list" works as well as "--list --json". With
    // several misplaced options the first in this table is named, whatever their order on the
    // command line.
    if (line.action != Action::list) {
        for (const auto& [given, option] :
             {std::pair{line.json, "--json"}, std::pair{line.unseen_only, "--unseen"},
              std::pair{line.complete_only, "--complete"}}) {
            if (given) refuse("option '" + std::string(option) + "' goes with --list only");
        }
    }
    // This holds for --help and --version too: "-D PATH --help" is refused rather than answered.
    if (line.drop_file_path && line.action != Action::run) {
        refuse("a drop file goes with the dialogue, not with --list, --show, --mail or --seen");
    }
    return line;
}

std::string help_text() {
    // A raw string, so the \r in the sed example is printed as typed. The text must not contain a
    // closing parenthesis directly followed by a double quote, which would end it early.
    return R"(Usage: aldoran [-D PATH]
       aldoran --list [--json] [--unseen] [--complete] [FOLDER]
       aldoran --show FILE...
       aldoran --mail FILE...
       aldoran --seen FILE...
       aldoran --help | --version
Shows the membership application of the Aldoran group and writes the answers
to ALD.APP in the current directory; as a door, to the application store.

Options:
  -D, --door32 PATH   run as a door for the caller in the board's drop file
                      PATH: DOOR32.SYS, DOOR.SYS, DORINFOn.DEF, or a folder
                      with one
  --list [FOLDER]     list the applications filed in the store FOLDER (or its
                      new/ or cur/), oldest first (default: [applications]
                      folder of aldoran.ini, else applications); it only reads
  --json              with --list: one JSON object per application and line
  --unseen            with --list: only the applications not yet seen
  --complete          with --list: only the complete applications
  --show FILE...      print the applications in FILE..., each answer after its
                      question
  --mail FILE...      print each application as a mail message for sendmail:
                      the --show text in UTF-8, the file attached; several
                      files give an mbox file of them, one message each
  --seen FILE...      file these applications of a store as seen: moved from
                      new/ to cur/ with Maildir's flag S
  -h, --help          print this help and exit
  -V, --version       print the version and exit

Files, in the current directory:
  aldoran.add         the advert, shown under the title and as the last screen
  aldoran.ini         the settings (optional; every value has a default)
  ALD.APP             the application: one answer a line, each ended by CR LF
  applications/       a door's application store ([applications] folder):
                      each run's file made in tmp/, filed into new/, moved
                      to cur/ once seen

Environment:
  TERM                  picks the terminal profile
  NO_COLOR              when set and not empty, no colours are sent
  COMSPEC               the interpreter that shows the advert (default /bin/sh)
  ALDORAN_TERMINAL_LOG  a file that receives every byte sent to the terminal

Exit status:
  0       the closing screen was read, no valid role was picked, or Ctrl-C
  5-76    the run-time error of that number; the application may be incomplete
  64      a bad command line
  66      --list, --show, --mail, --seen: the store or a file cannot be read
          or moved
  74      --list, --show, --mail, --seen: reading or writing failed
  78      aldoran.ini, the drop file, the caller's socket or the store is
          unusable
  255     the program itself failed

Replies from a file or a pipe end with CR: sed 's/$/\r/' replies.txt | aldoran
See aldoran(1) for the keys and the settings.
)";
}

std::string version_text() {
    return "aldoran " + std::string(kProgramVersion) + "\n";
}

}  // namespace program
