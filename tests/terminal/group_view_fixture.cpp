/*
 * Runs the program with its streams sent to files and builds and compares the folders it works on.
 * Line lists made by general and plus become file bytes through crlf_lines, and put writes them to
 * disk. A snapshot taken before run_view and another after it can be compared with ==, since both
 * are maps.
 */
#include "tests/terminal/group_view_fixture.hpp"

#include <fstream>
#include <sstream>

namespace terminal_test {

namespace fs = std::filesystem;

ViewRun run_view(const WorkFolder& folder, const std::vector<std::string>& arguments,
                 const std::string& locale, const std::vector<std::string>& before) {
    // The output files get a folder of their own, so they never show up in a snapshot of the
    // folder under test.
    WorkFolder streams;
    SessionOptions options = program_in(folder);
    // With before {"a", "b"} and arguments {"--list"}, the command line is a, b, the program's own
    // argv, then --list.
    options.argv.insert(options.argv.begin(), before.begin(), before.end());
    options.argv.insert(options.argv.end(), arguments.begin(), arguments.end());
    options.locale = locale;
    options.stdin_from_pty = false;
    options.stdout_to_pty = false;
    options.stdout_file = streams.path() + "/out";
    options.stderr_to_pty = false;
    options.stderr_file = streams.path() + "/err";
    ViewRun run;
    {
        // The inner block destroys the session before its output files are read.
        TerminalSession session(options);
        // -1 means wait_exit gave no status within its 60 seconds.
        run.status = session.wait_exit(std::chrono::seconds(60)).value_or(-1);
    }
    run.out = streams.read("out").value_or("");
    run.err = streams.read("err").value_or("");
    return run;
}

std::string crlf_lines(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& line : lines)
        bytes += line + "\r\n";
    return bytes;
}

std::vector<std::string> general(const std::string& handle, const std::string& real_name) {
    return {handle, "SH", real_name, "19", "1 Main St", "Springfield", "a board", "XY", "555-0100"};
}

std::vector<std::string> plus(std::vector<std::string> lines,
                              const std::vector<std::string>& more) {
    lines.insert(lines.end(), more.begin(), more.end());
    return lines;
}

void put(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    // The temporary stream closes at the end of this statement, so the bytes are written out
    // before put returns.
    std::ofstream(path, std::ios::binary) << bytes;
}

std::map<std::string, std::string> snapshot(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        // Keys are relative to the folder, as in "new/x", and the map sorts them because directory
        // iteration has no fixed order.
        const std::string name = fs::relative(entry.path(), folder).string();
        if (entry.is_directory()) {
            files[name] = "/";
        } else {
            std::ifstream in(entry.path(), std::ios::binary);
            std::stringstream bytes;
            bytes << in.rdbuf();
            files[name] = bytes.str();
        }
    }
    return files;
}

}  // namespace terminal_test
