// The store as a board sets it up for its group: the board's user files, and a reader in the
// store's group, with no write access to the store, lists and shows what was filed; once the
// sysop lets the group write in new/ and cur/, the reader marks what it has read. Two system
// users of the test's own, so it runs as root only.

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "tests/terminal/group_view_fixture.hpp"

namespace terminal_test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

int shell(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str());
}

// The user database is locked while another suite changes it: its tools are tried again while
// they say they cannot update it (status 1, or 10 for groupdel), for a minute at most.
int user_tool(const std::string& command) {
    int status = 0;
    for (int attempt = 0; attempt < 600; ++attempt) {
        status = shell(command);
        if (!WIFEXITED(status) || (WEXITSTATUS(status) != 1 && WEXITSTATUS(status) != 10)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return status;
}

class TwoUsers : public ::testing::Test {
  protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "making two users needs root";
        if (shell("command -v useradd && command -v setpriv") != 0) {
            GTEST_SKIP() << "useradd or setpriv is missing";
        }
        const std::string tag = std::to_string(::getpid());
        board_ = "aldb" + tag;
        reader_ = "aldr" + tag;
        made_ = true;
        ASSERT_EQ(user_tool("useradd --system --user-group --no-create-home --shell /bin/false " +
                            board_),
                  0);
        ASSERT_EQ(user_tool("useradd --system --no-create-home --shell /bin/false " + reader_), 0);
        if (shell("setpriv --reuid=" + board_ + " --regid=" + board_ + " --init-groups test -x " +
                  build_dir_binary()) != 0) {
            GTEST_SKIP() << "the board's user cannot reach the built program";
        }
        // The door's folder is the board user's; the store is made in it by the first run.
        ASSERT_EQ(shell("chown " + board_ + ":" + board_ + " " + folder_.path()), 0);
        ASSERT_EQ(::chmod(folder_.path().c_str(), 0750), 0);
        folder_.write("aldoran.add", "ADVERT\r\n");
        folder_.write("aldoran.ini", "[applications]\nfolder = applications\n");
    }
    void TearDown() override {
        if (!made_) return;
        user_tool("userdel " + reader_);
        user_tool("userdel " + board_);
        // userdel takes the user's own group with it where the system says so.
        if (shell("getent group " + board_) == 0) user_tool("groupdel " + board_);
    }

    std::vector<std::string> as(const std::string& user) const {
        return {"setpriv", "--reuid=" + user, "--regid=" + user, "--init-groups"};
    }
    // One caller of the board, who answers the general questions and picks no role.
    void file_as_board(const std::string& handle) const {
        SessionOptions options = program_in(folder_);
        const std::vector<std::string> prefix = as(board_);
        options.argv.insert(options.argv.begin(), prefix.begin(), prefix.end());
        options.stdin_from_pty = false;
        options.stdin_bytes = replies_to_menu(general(handle, "R " + handle)) + "5\r";
        options.stdout_to_pty = false;
        TerminalSession session(options);
        ASSERT_EQ(session.wait_exit(std::chrono::seconds(60)), 0) << handle;
    }
    ViewRun as_reader(const std::vector<std::string>& arguments) const {
        return run_view(folder_, arguments, "C.UTF-8", as(reader_));
    }
    std::string store(const std::string& part = "") const {
        return folder_.path() + "/applications" + (part.empty() ? "" : "/" + part);
    }
    static unsigned mode_of(const std::string& path) {
        struct stat status {};
        return ::stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
    }

    WorkFolder folder_;
    std::string board_;
    std::string reader_;
    bool made_ = false;
};

TEST_F(TwoUsers, AReaderInTheStoresGroupListsShowsAndOnceAllowedMarksAsSeen) {
    file_as_board("First");
    EXPECT_EQ(mode_of(store()), 0700u) << "a store the program makes is the board user's alone";

    // The three commands of door.md, and the one that opens what was filed before.
    ASSERT_EQ(shell("chgrp " + board_ + " " + store()), 0);
    ASSERT_EQ(shell("chmod 750 " + store()), 0);
    ASSERT_EQ(user_tool("usermod -a -G " + board_ + " " + reader_), 0);
    ASSERT_EQ(shell("chmod g+r " + store("new") + "/*"), 0);
    file_as_board("Second");
    EXPECT_EQ(mode_of(store("new")), 0750u);
    EXPECT_EQ(mode_of(store("cur")), 0750u);
    EXPECT_EQ(mode_of(store("tmp")), 0700u);

    const ViewRun listed = as_reader({"--list", "--json"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    std::vector<std::string> paths;
    std::istringstream lines(listed.out);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_EQ(json::parse(line)["seen"], false) << line;
        paths.push_back(json::parse(line)["path"]);
    }
    ASSERT_EQ(paths.size(), 2u) << listed.out;
    EXPECT_NE(paths[1].find("_SECOND.refused-role.APP"), std::string::npos) << paths[1];
    // tmp/ is the board user's alone: what is being written there is not the reader's to count.
    EXPECT_EQ(listed.err,
              "aldoran: applications: 2, unseen: 2, complete: 0, still being "
              "written: not known (applications/tmp: Permission denied)\n");
    EXPECT_EQ(mode_of(folder_.path() + "/" + paths[1]), 0640u);

    // Everything the reader only reads, each with the paths the listing gave.
    const std::vector<std::vector<std::string>> reading = {
        {"--list"},
        {"--list", "applications/new"},
        {"--show", paths[0], paths[1]},
    };
    for (const std::vector<std::string>& arguments : reading) {
        const ViewRun run = as_reader(arguments);
        EXPECT_EQ(run.status, 0) << arguments[0] << ": " << run.err;
        EXPECT_FALSE(run.out.empty()) << arguments[0];
    }

    // Marking moves the file out of new/: without write there, the reader may not.
    const ViewRun refused = as_reader({"--seen", paths[0]});
    EXPECT_EQ(refused.status, 66);
    EXPECT_NE(refused.err.find(": Permission denied\n"), std::string::npos) << refused.err;

    ASSERT_EQ(shell("chmod g+w " + store("new") + " " + store("cur")), 0);
    file_as_board("Third");  // the door still starts with its group writing in new/ and cur/
    const ViewRun marked = as_reader({"--seen", paths[0], paths[1]});
    EXPECT_EQ(marked.status, 0) << marked.err;
    const ViewRun unseen = as_reader({"--list", "--json", "--unseen"});
    EXPECT_EQ(unseen.status, 0) << unseen.err;
    EXPECT_EQ(std::count(unseen.out.begin(), unseen.out.end(), '\n'), 1) << unseen.out;
    EXPECT_NE(unseen.out.find("_THIRD.refused-role.APP"), std::string::npos) << unseen.out;
    const std::string seen_path = paths[1].substr(paths[1].rfind('/') + 1) + ":2,S";
    struct stat moved {};
    ASSERT_EQ(::stat((store("cur") + "/" + seen_path).c_str(), &moved), 0);
    EXPECT_EQ(moved.st_mode & 07777, 0640u);
    const passwd* board = ::getpwnam(board_.c_str());
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(moved.st_uid, board->pw_uid) << "a move keeps the file the board user's";
}

}  // namespace
}  // namespace terminal_test
