/*
 * Gives a test a temporary folder to run the program in and reads back what the run leaves there
 * or shows in /proc. program_in() makes the folder the current directory, which is also how
 * processes_in() recognises the processes belonging to it. run_redirected() builds on program_in()
 * and collects the output through a file in the same folder. The WorkFolder has to outlive its
 * sessions, because its destructor deletes the directory.
 */
#include "tests/terminal/program_fixture.hpp"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace terminal_test {

namespace fs = std::filesystem;

WorkFolder::WorkFolder() {
    // mkdtemp replaces the X characters in place, so afterwards the string holds the real name.
    std::string pattern = (fs::temp_directory_path() / "aldoran-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

WorkFolder::~WorkFolder() {
    std::error_code ignored;
    // A folder made read-only during a test could not be emptied, so the owner's rights come back
    // first. The error codes keep the destructor from throwing.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
}

void WorkFolder::write(const std::string& name, const std::string& bytes) const {
    std::ofstream out(path_ + "/" + name, std::ios::binary);
    out << bytes;
}

// A file that cannot be opened gives nullopt, while an empty one gives "".
std::optional<std::string> WorkFolder::read(const std::string& name) const {
    std::ifstream in(path_ + "/" + name, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

std::map<std::string, std::string> store_files(const WorkFolder& folder, const std::string& which,
                                               const std::string& store) {
    std::map<std::string, std::string> files;
    std::error_code error;
    // A missing directory sets the error and yields an empty map. A file that disappears after
    // being listed is kept with empty bytes.
    for (fs::directory_iterator entry(fs::path(folder.path()) / store / which, error), end;
         !error && entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        files[name] = folder.read(store + "/" + which + "/" + name).value_or("");
    }
    return files;
}

char process_state(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return 0;
    // The name in parentheses may hold blanks and parentheses of its own.
    const auto end_of_name = line.rfind(')');
    // For "42 (a) b) S 1" the last parenthesis is the one before the state, and two further on is
    // 'S'.
    return end_of_name == std::string::npos || end_of_name + 2 >= line.size()
               ? 0
               : line[end_of_name + 2];
}

std::vector<pid_t> processes_in(const WorkFolder& folder) {
    std::vector<pid_t> found;
    std::error_code error;
    for (fs::directory_iterator entry("/proc", error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        // Skips entries such as "self", on which stol would throw.
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code unreadable;
        // The link holds a resolved path, so the folder's own path must not pass through a
        // symbolic link. An unreadable link gives an empty path and does not match.
        if (fs::read_symlink(entry->path() / "cwd", unreadable) == folder.path()) {
            found.push_back(static_cast<pid_t>(std::stol(name)));
        }
    }
    return found;
}

SessionOptions program_in(const WorkFolder& folder) {
    SessionOptions options;
    options.argv = {build_dir_binary()};
    options.cwd = folder.path();
    return options;
}

RedirectedRun run_redirected(const WorkFolder& folder, const std::string& input,
                             const std::vector<std::pair<std::string, std::string>>& env) {
    SessionOptions options = program_in(folder);
    options.env = env;
    options.stdin_from_pty = false;
    options.stdin_bytes = input;
    options.stdout_to_pty = false;
    options.stdout_file = folder.path() + "/.stdout";
    RedirectedRun run;
    {
        // The inner scope ends the session before the output file is read. A run without an exit
        // status within 20 seconds reports -1.
        TerminalSession session(options);
        run.status = session.wait_exit(std::chrono::seconds(20)).value_or(-1);
    }
    run.output = folder.read(".stdout").value_or("");
    return run;
}

std::string replies_to_menu(const std::vector<std::string>& general) {
    // {"hh", "sh"} becomes "\rhh\rsh\r"; with no answers only the title's key is left.
    std::string input = "\r";
    for (const std::string& answer : general)
        input += answer + "\r";
    return input;
}

}  // namespace terminal_test
