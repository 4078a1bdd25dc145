#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/text.hpp"
#include "tests/terminal/terminal_harness.hpp"

namespace terminal_test {

// A fresh working folder for one run of the program, removed afterwards.
class WorkFolder {
  public:
    WorkFolder();
    ~WorkFolder();
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    const std::string& path() const { return path_; }
    void write(const std::string& name, const std::string& bytes) const;
    std::optional<std::string> read(const std::string& name) const;

  private:
    std::string path_;
};

// The files of one of an application store's folders ("new" or "tmp"), each name with its
// bytes; the store is `store` in the work folder.
std::map<std::string, std::string> store_files(const WorkFolder& folder, const std::string& which,
                                               const std::string& store = "applications");

// The processes whose current directory is the work folder: the program, and what it started.
std::vector<pid_t> processes_in(const WorkFolder& folder);

// A process's state letter from /proc ('R', 'S', 'T', 'Z', ...); 0 once it is gone.
char process_state(pid_t pid);

using test_support::read_file;

// Options that start the built program in the folder on an 80x25 terminal.
SessionOptions program_in(const WorkFolder& folder);

// A run with standard input and output both redirected.
struct RedirectedRun {
    std::string output;
    int status = -1;
};
RedirectedRun run_redirected(const WorkFolder& folder, const std::string& input,
                             const std::vector<std::pair<std::string, std::string>>& env = {});

// The replies that take a run from the title to the role menu: the key at the title and nine
// general answers, each ended by CR.
std::string replies_to_menu(const std::vector<std::string>& general);

}  // namespace terminal_test
