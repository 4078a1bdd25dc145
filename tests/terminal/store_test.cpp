// The application store through the real program as a door on a caller's socket: how each run
// ended is kept in the filed name, a killed run's file is filed by the next run and a live one's
// never, a store that others could change stops the start, a planted ALD.APP is refused, and
// the deliver command gets each filed application without holding the caller up.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "tests/support/text.hpp"
#include "tests/terminal/door_fixture.hpp"
#include "tests/terminal/private_system_log.hpp"
#include "tests/terminal/program_fixture.hpp"
#include "tests/terminal/telnet_session.hpp"
#include "tests/terminal/terminal_harness.hpp"

namespace terminal_test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using test_support::numbered;

// The shell's way to give a signal as an exit status: 128 + 1 = 129 here, 128 + 15 = 143 below.
constexpr int kHungUp = 128 + SIGHUP;
constexpr int kTerminated = 128 + SIGTERM;
// Another user, for files and folders that are not the runner's.
constexpr uid_t kOtherUser = 4242;
// The board's user, when the tests run as root.
constexpr uid_t kBoardUser = 4243;

// The first \r answers the title. "where" is the last question, but its line stands in the file
// between the city and the state, so the two strings differ in order. The nine lines make 62
// bytes.
const std::string kGeneralKeys = "\rhandle\rshort\rreal name\r19\rstreet\rIrvine\rCA\r555\rwhere\r";
const std::string kGeneralLines =
    "handle\r\nshort\r\nreal name\r\n19\r\nstreet\r\nIrvine\r\nwhere\r\nCA\r\n555\r\n";

// The courier's answers after the menu, as keys and as the file's lines.
const std::string kCourierKeys = "1\r" + numbered("c", 15) + "y\r";
// The role's number stands between blanks in the file, though it is typed without them. The role
// line, fifteen answers and the last y make 5 + 36 + 30 + 3 = 74 bytes.
std::string courier_lines() {
    std::string lines = " 1 \r\n";
    for (int i = 1; i <= 15; ++i)
        lines += "c" + std::to_string(i) + "\r\n";
    return lines + "y\r\n";
}

// The door started and taken to the role menu.
void to_the_menu(TelnetSession& session) {
    // An ASSERT in a helper returns from the helper alone; the test that called it goes on to its
    // own checks. This holds for the other helpers with an ASSERT too.
    ASSERT_TRUE(session.wait_for_text("Press Any Key to Begin...")) << session.screen_text();
    session.send(on_the_wire(kGeneralKeys));
    ASSERT_TRUE(session.wait_for_text("You want to be a: ")) << session.screen_text();
}

// The closing prompt drops what was typed before it: a key is sent until one answers it.
void answer_the_closing_prompt(TelnetSession& session) {
    ASSERT_TRUE(session.wait_for_text("Hit any key to return to system", 20s))
        << session.screen_text();
    session.answer_closing_prompt(on_the_wire("\r"));
}

TEST(StoreEndings, EachWayARunEndsIsKeptInTheFiledName) {
    const std::string at_question = kGeneralLines + " 1 \r\n";
    // At the courier's first question.
    const auto courier = [](TelnetSession& s) {
        s.send(on_the_wire("1\r"));
        ASSERT_TRUE(s.wait_for_text("Modem Type and Speed:")) << s.screen_text();
    };
    const struct {
        std::string ending;
        std::string settings;
        std::vector<std::string> before_program;
        std::function<void(TelnetSession&)> end;
        int status;
        std::string bytes;
    } cases[] = {
        {"hang-up",
         "",
         {},
         [&](TelnetSession& s) {
             courier(s);
             s.hang_up();
         },
         kHungUp,
         at_question},
        {"terminated",
         "",
         {},
         [&](TelnetSession& s) {
             courier(s);
             ::kill(s.pid(), SIGTERM);
         },
         kTerminated,
         at_question},
        // Every signal whose default action ends a process, the real-time ones included.
        {"terminated",
         "",
         {},
         [&](TelnetSession& s) {
             courier(s);
             ::kill(s.pid(), SIGVTALRM);
         },
         128 + SIGVTALRM,
         at_question},
        {"terminated",
         "",
         {},
         [&](TelnetSession& s) {
             courier(s);
             ::kill(s.pid(), SIGRTMIN + 1);
         },
         128 + SIGRTMIN + 1,
         at_question},
        {"break",
         "",
         {},
         [&](TelnetSession& s) {
             courier(s);
             s.send("\x03");
             answer_the_closing_prompt(s);
         },
         0,
         at_question},
        {"idle", "[door]\nidle_seconds = 1\n", {}, courier, kHungUp, at_question},
        {"refused-role",
         "",
         {},
         [](TelnetSession& s) { s.send(on_the_wire("5\r")); },
         0,
         kGeneralLines},
        // The limit lets only the first 100 of the application's 136 bytes reach the file.
        {"error-61",
         "",
         {"prlimit", "--fsize=100"},
         [](TelnetSession& s) {
             s.send(on_the_wire(kCourierKeys));
             answer_the_closing_prompt(s);
             EXPECT_NE(s.screen_text().find("Disk full"), std::string::npos);
         },
         61,
         (kGeneralLines + courier_lines()).substr(0, 100)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ending + ", exit status " + std::to_string(c.status));
        WorkFolder folder;
        prepare(folder, c.settings);
        TelnetOptions options = door_in(folder);
        options.argv.insert(options.argv.begin(), c.before_program.begin(), c.before_program.end());
        TelnetSession session(options);
        to_the_menu(session);
        c.end(session);
        EXPECT_EQ(session.wait_exit(20s), c.status) << session.screen_text();
        const auto filed = store_files(folder, "new");
        ASSERT_EQ(filed.size(), 1u);
        EXPECT_EQ(ending_in(filed.begin()->first), c.ending) << filed.begin()->first;
        EXPECT_EQ(filed.begin()->second, c.bytes);
        EXPECT_TRUE(store_files(folder, "tmp").empty());
        EXPECT_FALSE(folder.read("ALD.APP").has_value());
        // One line for the operator names the filed application (a limit on the file's size
        // holds standard error's file to it too).
        if (c.before_program.empty()) {
            EXPECT_EQ(folder.read(".stderr"),
                      "aldoran: applications/new/" + filed.begin()->first + ": filed\n");
        }
    }
}

// A full disk can refuse the rename into new/ too, where the folder needs a block for the name.
// The file stays in tmp/ under the name that keeps its ending, and the next run files it so.
TEST(StoreEndings, AFilingThatFindsTheDiskFullKeepsItsEndingForTheNextRun) {
    WorkFolder folder;
    prepare(folder);
    {
        TelnetOptions probe = door_in(folder);
        probe.argv = {"strace", "-o", "/dev/null", "true"};
        TelnetSession session(probe);
        if (session.wait_exit() != 0) GTEST_SKIP() << "strace cannot trace processes here";
    }
    TelnetOptions options = door_in(folder);
    // The first rename of the run is the filing; the limit makes the run's own ending error 61.
    options.argv = {"prlimit",
                    "--fsize=100",
                    "strace",
                    "-o",
                    "/dev/null",
                    "-e",
                    "trace=renameat2",
                    "-e",
                    "inject=renameat2:error=ENOSPC:when=1",
                    build_dir_binary()};
    // The leak checker cannot run under a tracer.
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    options.env.emplace_back(
        "ASAN_OPTIONS", std::string(sanitizer != nullptr ? sanitizer : "") + ":detect_leaks=0");
    {
        TelnetSession session(options);
        to_the_menu(session);
        session.send(on_the_wire(kCourierKeys));
        answer_the_closing_prompt(session);
        EXPECT_NE(session.screen_text().find("Disk full"), std::string::npos);
        EXPECT_EQ(session.wait_exit(20s), 61) << session.screen_text();
    }
    const std::string bytes = (kGeneralLines + courier_lines()).substr(0, 100);
    const auto kept = store_files(folder, "tmp");
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(ending_in(kept.begin()->first), "error-61") << kept.begin()->first;
    EXPECT_TRUE(store_files(folder, "new").empty());
    // (The operator's line about it cannot be read here: the limit holds standard error's file
    // to 100 bytes as well.)

    TelnetSession next(door_in(folder));
    ASSERT_TRUE(next.wait_for_text("Press Any Key to Begin..."));
    next.hang_up();
    EXPECT_EQ(next.wait_exit(), kHungUp);
    EXPECT_EQ(store_files(folder, "new"), kept);
    EXPECT_TRUE(store_files(folder, "tmp").empty());
}

// A run killed outright leaves its file in tmp/, where the next run to start finds it and files
// it; a run still writing its file keeps it, whatever other runs start meanwhile.
TEST(StoreEndings, AKilledRunIsFiledByTheNextRunAndALiveRunKeepsItsFile) {
    WorkFolder folder;
    prepare(folder);
    // Answers long enough that the first 512 bytes reach the file before the role is picked.
    const std::string long_answer(60, 'x');
    std::string keys = "\r";
    for (int i = 0; i < 9; ++i)
        keys += long_answer + "\r";
    const std::string on_disk = [&] {
        std::string lines;
        for (int i = 0; i < 9; ++i)
            lines += long_answer + "\r\n";
        return lines.substr(0, 512);
    }();

    TelnetSession alive(door_in(folder));
    to_the_menu(alive);
    const auto running = store_files(folder, "tmp");
    ASSERT_EQ(running.size(), 1u);

    TelnetSession killed(door_in(folder));
    ASSERT_TRUE(killed.wait_for_text("Press Any Key to Begin..."));
    killed.send(on_the_wire(keys));
    ASSERT_TRUE(killed.wait_for_text("You want to be a: ")) << killed.screen_text();
    ::kill(killed.pid(), SIGKILL);
    EXPECT_EQ(killed.wait_exit(), 128 + SIGKILL);
    EXPECT_EQ(store_files(folder, "tmp").size(), 2u);
    EXPECT_TRUE(store_files(folder, "new").empty());

    {
        // The next caller leaves at the title: only what the killed run left is filed.
        TelnetSession next(door_in(folder));
        ASSERT_TRUE(next.wait_for_text("Press Any Key to Begin..."));
        next.hang_up();
        EXPECT_EQ(next.wait_exit(), kHungUp);
    }
    auto filed = store_files(folder, "new");
    ASSERT_EQ(filed.size(), 1u);
    EXPECT_EQ(ending_in(filed.begin()->first), "killed");
    ASSERT_TRUE(parts_of(filed.begin()->first)) << filed.begin()->first;
    EXPECT_EQ(parts_of(filed.begin()->first)->process, killed.pid());
    EXPECT_EQ(filed.begin()->second, on_disk);
    EXPECT_EQ(store_files(folder, "tmp"), running);

    alive.send(on_the_wire("5\r"));
    EXPECT_EQ(alive.wait_exit(), 0);
    filed = store_files(folder, "new");
    EXPECT_EQ(filed.size(), 2u);
    EXPECT_TRUE(store_files(folder, "tmp").empty());
}

// Like sshd's StrictModes: a store that someone else could change is not used at all.
TEST(StoreChecks, AStoreOthersCouldChangeStopsTheDoorBeforeTheTitle) {
    const std::string why = ": not used as the application store: ";
    // `prepare` makes the unfit store at the path it is given; `line` is what the program must say
    // about it, without the "aldoran: " in front.
    const struct {
        const char* what;
        std::function<void(const std::string& store)> prepare;
        std::string line;
    } cases[] = {
        {"writable by all",
         [](const std::string& store) {
             // The mode given at creation is cut by the umask, so it is set again to be exactly
             // the 0777 named in the message.
             fs::create_directory(store);
             fs::permissions(store, fs::perms::all);
         },
         "applications" + why + "group or others can write in it (mode 0777)"},
        {"a symbolic link",
         [](const std::string& store) {
             // The folder behind the link belongs to the runner and is closed to others, so the
             // link is the one reason left to refuse it.
             fs::create_directory(store + ".real");
             fs::permissions(store + ".real", fs::perms::owner_all);
             fs::create_directory_symlink(store + ".real", store);
         },
         "applications" + why + "it is a symbolic link"},
        {"tmp/ a symbolic link",
         [](const std::string& store) {
             // The store itself is in order here; the folders inside it are checked as well, and
             // the message names the one refused.
             fs::create_directory(store);
             fs::permissions(store, fs::perms::owner_all);
             fs::create_directory_symlink("/tmp", store + "/tmp");
         },
         "applications/tmp" + why + "it is a symbolic link"},
        {"another user's",
         [](const std::string& store) {
             fs::create_directory(store);
             fs::permissions(store, fs::perms::owner_all);
             // Giving a folder to another user takes root, and the message names uid 0 as the
             // runner, so this case is passed over for other users.
             ASSERT_EQ(::chown(store.c_str(), kOtherUser, kOtherUser), 0);
         },
         "applications" + why + "it belongs to uid 4242, not to uid 0 that runs the program"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.line.find("uid 4242") != std::string::npos && ::geteuid() != 0) continue;
        WorkFolder folder;
        prepare(folder);
        c.prepare(folder.path() + "/applications");
        TelnetSession session(door_in(folder));
        EXPECT_EQ(session.wait_exit(), 78);
        // Compared whole, so a second line on the error output would fail too.
        EXPECT_EQ(folder.read(".stderr"), "aldoran: " + c.line + "\n");
        // The caller hears that the door cannot open, and nothing of the title.
        EXPECT_EQ(session.data(), "This door is not set up correctly; please tell the sysop.\r\n");
    }
}

TEST(StoreChecks, TheSettingPutsEveryRunInTheStore) {
    WorkFolder folder;
    prepare(folder, "[applications]\nfolder = mine\n");
    const RedirectedRun run = run_redirected(
        folder, "\rhandle\rshort\rreal name\r19\rstreet\rIrvine\rCA\r555\rwhere\r5\r");
    EXPECT_EQ(run.status, 0);
    const auto filed = store_files(folder, "new", "mine");
    ASSERT_EQ(filed.size(), 1u);
    EXPECT_EQ(filed.begin()->second, kGeneralLines);
    EXPECT_FALSE(folder.read("ALD.APP").has_value());

    // The group may write in new/ and cur/, where its readers mark what they have seen; in
    // tmp/, where runs write, nobody else may, and others nowhere.
    for (const auto& [part, added, mode] : {std::tuple{"tmp", fs::perms::group_write, "0720"},
                                            std::tuple{"new", fs::perms::others_write, "0702"},
                                            std::tuple{"cur", fs::perms::others_write, "0702"}}) {
        const std::string path = folder.path() + "/mine/" + part;
        fs::permissions(path, added, fs::perm_options::add);
        SessionOptions options = program_in(folder);
        options.stdin_from_pty = false;
        options.stdout_to_pty = false;
        options.stdout_file = folder.path() + "/.stdout";
        options.stderr_to_pty = false;
        options.stderr_file = folder.path() + "/.stderr";
        TerminalSession refused(options);
        EXPECT_EQ(refused.wait_exit(), 78) << part;
        EXPECT_EQ(folder.read(".stderr"), "aldoran: mine/" + std::string(part) +
                                              ": not used as the application store: group or "
                                              "others can write in it (mode " +
                                              mode + ")\n");
        EXPECT_EQ(folder.read(".stdout"), "") << "nothing of the title";
        fs::permissions(path, added, fs::perm_options::remove);
    }
}

// A file is filed by a rename, which cannot cross file systems: with new/ (or cur/) mounted
// apart from tmp/, every run would leave its application in tmp/.
TEST(StoreChecks, AFolderOnAnotherFileSystemThanTmpStopsTheStart) {
    if (std::system("unshare --mount --propagation private true >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "no mount namespace to mount a folder of the store in";
    }
    for (const std::string inner : {"new", "cur"}) {
        SCOPED_TRACE(inner);
        WorkFolder folder;
        prepare(folder, "[applications]\nfolder = mine\n");
        for (const char* made : {"mine", "mine/tmp", "mine/new", "mine/cur"}) {
            fs::create_directory(folder.path() + "/" + made);
            fs::permissions(folder.path() + "/" + made, fs::perms::owner_all);
        }
        SessionOptions options = program_in(folder);
        options.argv = {"unshare",
                        "--mount",
                        "--propagation",
                        "private",
                        "/bin/sh",
                        "-c",
                        "mount -t tmpfs -o mode=0700 none mine/" + inner + " && exec \"$0\"",
                        build_dir_binary()};
        options.stdin_from_pty = false;
        options.stdin_bytes = "\rhandle\rshort\rreal name\r";
        options.stdout_to_pty = false;
        options.stdout_file = folder.path() + "/.stdout";
        options.stderr_to_pty = false;
        options.stderr_file = folder.path() + "/.stderr";
        TerminalSession refused(options);
        EXPECT_EQ(refused.wait_exit(), 78);
        EXPECT_EQ(folder.read(".stderr"), "aldoran: mine/" + inner +
                                              ": not used as the application store: it is on "
                                              "another file system than mine/tmp\n");
        EXPECT_EQ(folder.read(".stdout"), "") << "nothing of the title";
        EXPECT_TRUE(store_files(folder, "tmp", "mine").empty());
    }
}

// With no store, in a folder that every user may write in (sticky, as /tmp is), another user
// can make ALD.APP first. The answers never reach such a file.
TEST(PlantedApplicationFile, IsRefusedWith70AndOneLineAndKeepsItsBytes) {
    // The two cases plant a file that differs from a good one in a single way: its owner, or its
    // number of names. The run must refuse it at the first write and leave its bytes alone.
    const bool root = ::geteuid() == 0;
    // As root, the program runs as a board's user, where that user can reach the built program;
    // another user's file needs root to make.
    const std::vector<std::string> as_board_user = {
        "setpriv", "--reuid=" + std::to_string(kBoardUser), "--regid=" + std::to_string(kBoardUser),
        "--clear-groups"};
    std::string probe;
    for (const std::string& word : as_board_user)
        probe += word + " ";
    // Runs "test -x" on the program as the board's user. Success shows both that setpriv works
    // here and that this user can reach the program; otherwise the test keeps root as the runner.
    const bool drop_privileges =
        root && std::system((probe + "test -x " + build_dir_binary()).c_str()) == 0;
    const uid_t runner = drop_privileges ? kBoardUser : ::geteuid();
    const struct {
        const char* what;
        bool needs_root;
        std::function<void(const WorkFolder&)> plant;
        std::string line;
    } cases[] = {
        {"another user's", true,
         [](const WorkFolder& folder) {
             // Open to everyone with mode 0777, so the file's mode is no reason to refuse it; the
             // owner is what is left.
             folder.write("ALD.APP", "planted\r\n");
             fs::permissions(folder.path() + "/ALD.APP", fs::perms::all);
             ASSERT_EQ(::chown((folder.path() + "/ALD.APP").c_str(), kOtherUser, kOtherUser), 0);
         },
         "ALD.APP: refused, as it belongs to another user (uid 4242)"},
        {"a hard link to the runner's file", false,
         [runner](const WorkFolder& folder) {
             // Given to the user who will run the program, so that the owner is right and the
             // second name alone is the reason.
             folder.write("planted", "planted\r\n");
             ASSERT_EQ(::chown((folder.path() + "/planted").c_str(), runner, runner), 0);
             fs::create_hard_link(folder.path() + "/planted", folder.path() + "/ALD.APP");
         },
         "ALD.APP: refused, as it has 2 names (hard links)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needs_root && !root) continue;
        WorkFolder folder;
        prepare(folder);
        // Mode 1777: the board's user can make files here even though the folder belongs to the
        // runner of the tests.
        fs::permissions(folder.path(), fs::perms::all | fs::perms::sticky_bit);
        c.plant(folder);
        SessionOptions options = program_in(folder);
        if (drop_privileges)
            options.argv.insert(options.argv.begin(), as_board_user.begin(), as_board_user.end());
        options.stdin_from_pty = false;
        // One key for the title and three answers; no role is picked before the run is refused.
        options.stdin_bytes = "\rhandle\rshort\rreal name\r";
        options.stdout_to_pty = false;
        options.stdout_file = folder.path() + "/.stdout";
        options.stderr_to_pty = false;
        options.stderr_file = folder.path() + "/.stderr";
        TerminalSession session(options);
        EXPECT_EQ(session.wait_exit(), 70);
        EXPECT_NE(folder.read(".stdout").value_or("").find("Permission denied"), std::string::npos);
        EXPECT_EQ(folder.read(".stderr"), "aldoran: " + c.line + "\n");
        EXPECT_EQ(folder.read("ALD.APP"), "planted\r\n");
    }
}

// Here the file has the right owner and one name; what stops the run is a lock held on it.
TEST(PlantedApplicationFile, AnotherRunWritingItIsNamedAsSuch) {
    WorkFolder folder;
    prepare(folder);
    folder.write("ALD.APP", "the other run's\r\n");
    // The lock belongs to this open file and lasts until it is closed, so it must stay open past
    // the run. O_CLOEXEC keeps the program from getting the descriptor, and the lock with it, when
    // it is started. flock needs no write access for an exclusive lock.
    const int other_run = ::open((folder.path() + "/ALD.APP").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(other_run, LOCK_EX), 0);
    SessionOptions options = program_in(folder);
    options.stdin_from_pty = false;
    options.stdin_bytes = "\rhandle\rshort\rreal name\r";
    options.stdout_to_pty = false;
    options.stderr_to_pty = false;
    options.stderr_file = folder.path() + "/.stderr";
    TerminalSession session(options);
    EXPECT_EQ(session.wait_exit(), 70);
    EXPECT_EQ(folder.read(".stderr"), "aldoran: ALD.APP: another run is writing this file\n");
    ::close(other_run);
}

class Deliver : public ::testing::Test {
  protected:
    // The processes are found by the work folder, which still exists here: the members are
    // destroyed after TearDown.
    void TearDown() override {
        // The commands are nobody's children here: whatever is left of them goes.
        for (const pid_t pid : processes_in(folder_))
            ::kill(pid, SIGKILL);
    }

    // A whole courier run through the door, with `deliver` set.
    void run_with(const std::string& deliver, std::vector<std::string> around = {},
                  bool stderr_to_socket = false) {
        prepare(folder_, "[applications]\ndeliver = " + deliver + "\n");
        TelnetOptions options = door_in(folder_);
        if (!around.empty()) options.argv = around;
        options.stderr_to_socket = stderr_to_socket;
        session_ = std::make_unique<TelnetSession>(options);
        ASSERT_TRUE(session_->wait_for_text("Press Any Key to Begin..."))
            << session_->screen_text();
        door_session_ = session_of(session_->pid());
        session_->send(on_the_wire(kGeneralKeys + kCourierKeys));
        ASSERT_TRUE(session_->wait_for_text("WHAT TO DO WITH ALD.APP", 20s))
            << session_->screen_text();
        session_->send(on_the_wire("\r"));
        // Well within the minute a slow command takes.
        EXPECT_EQ(session_->wait_exit(20s), 0) << session_->screen_text();
        EXPECT_TRUE(session_->wait_until([](const TelnetSession& s) { return s.closed(); }, 10s))
            << "the caller's connection is still open";
        const auto filed = store_files(folder_, "new");
        ASSERT_EQ(filed.size(), 1u);
        filed_name_ = filed.begin()->first;
        EXPECT_EQ(filed.begin()->second, kGeneralLines + courier_lines());
    }

    // In /proc/<pid>/stat the command name stands in parentheses and may itself hold blanks or a
    // ')', so the fields are counted from after the last one. "7 (a b) S 1 7 5 ..." leaves "S 1 7
    // 5 ...", and the fourth word, 5, is the session.
    static std::string session_of(pid_t pid) {
        const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
        std::istringstream fields(stat.substr(stat.rfind(')') + 2));
        std::string state, parent, group, session;
        fields >> state >> parent >> group >> session;
        return session;
    }

    // Polls for a file the command writes.
    std::optional<std::string> written(const std::string& name) const {
        const auto end = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < end) {
            // The .done file is made after the output is complete, so a half-written file is not
            // read. After 20 seconds without it the result is nullopt, which fails the comparison.
            if (fs::exists(folder_.path() + "/" + name + ".done")) return folder_.read(name);
            std::this_thread::sleep_for(10ms);
        }
        return std::nullopt;
    }

    // Declared first, so it is destroyed after the session that runs in it.
    WorkFolder folder_;
    std::unique_ptr<TelnetSession> session_;
    std::string door_session_;
    std::string filed_name_;
};

TEST_F(Deliver, TheCommandGetsExactlyTheFiledApplicationAndNothingTheCallerTyped) {
    // cat returns when its input is closed, so the script gets further only if the application
    // ends in an end of file. $$ is the shell rather than awk, and its name, record, has no blank,
    // so the session is the sixth word. The two echoes are there to be looked for in what the
    // caller received.
    folder_.write("record",
                  "#!/bin/sh\n"
                  "cat > input\n"
                  "env > environment\n"
                  "awk '{ print $6 }' /proc/$$/stat > session\n"
                  "echo 'from the command' ; echo 'from the command' >&2\n"
                  "touch input.done environment.done session.done\n");
    fs::permissions(folder_.path() + "/record", fs::perms::owner_all);
    run_with(folder_.path() + "/record");
    EXPECT_EQ(written("input"), kGeneralLines + courier_lines());
    const std::optional<std::string> environment = written("environment");
    ASSERT_TRUE(environment.has_value());
    // The full path of the filed application; the line end makes sure nothing follows the name.
    EXPECT_NE(environment->find("ALDORAN_APPLICATION=" + folder_.path() + "/applications/new/" +
                                filed_name_ + "\n"),
              std::string::npos)
        << *environment;
    for (const char* typed : {"real name", "street", "Irvine", "where", "c15"})
        EXPECT_EQ(environment->find(typed), std::string::npos) << typed;
    const std::optional<std::string> session = written("session");
    ASSERT_TRUE(session.has_value());
    // awk ends its line, hence the "\n". A command in the door's own session would give the same
    // number.
    EXPECT_NE(*session, door_session_ + "\n") << "not in a session of its own";
    EXPECT_EQ(session_->data().find("from the command"), std::string::npos);
}

TEST_F(Deliver, ACommandThatTakesAMinuteDoesNotHoldTheDoor) {
    run_with("sleep 60");
    // run_with() has seen the door exit within 20 seconds, so a command still alive here was left
    // to run on its own. TearDown ends it.
    EXPECT_FALSE(processes_in(folder_).empty()) << "the command should still be running";
}

// The line names the command and gives the first line of what it said on standard error.
TEST_F(Deliver, AFailureIsOneLineInTheSystemLogAndChangesNothingForTheCaller) {
    PrivateSystemLog log(folder_.path() + "/log");
    if (!log.usable()) GTEST_SKIP() << "no mount namespace for a private /dev/log";
    run_with("nosuch-deliver-command -s x", log.around({build_dir_binary()}));
    const std::string line =
        "deliver of " + filed_name_ + ": `nosuch-deliver-command -s x` ended with status 127: ";
    const std::string logged = log.wait_for(line, 20s);
    EXPECT_NE(logged.find("aldoran["), std::string::npos) << logged;
    const auto at = logged.find(line);
    ASSERT_NE(at, std::string::npos) << logged;
    // The shell's own words, "sh: 1: nosuch-deliver-command: not found" or the like.
    EXPECT_NE(logged.find("nosuch-deliver-command", at + line.size()), std::string::npos) << logged;
}

// Under inetd the operator's lines go to the system log: a filing is a routine record there,
// filed below the troubles (daemon.notice, not daemon.err).
TEST_F(Deliver, UnderInetdEachFilingIsANoticeInTheSystemLog) {
    PrivateSystemLog log(folder_.path() + "/log");
    if (!log.usable()) GTEST_SKIP() << "no mount namespace for a private /dev/log";
    run_with("true", log.around({build_dir_binary()}), true);
    const std::string line = "applications/new/" + filed_name_ + ": filed";
    const std::string logged = log.wait_for(line, 20s);
    const auto at = logged.find(line);
    ASSERT_NE(at, std::string::npos) << logged;
    const auto start = logged.rfind('<', at);
    ASSERT_NE(start, std::string::npos) << logged;
    EXPECT_EQ(logged.substr(start, 4), "<29>") << logged;
}

// A command that says much on standard error is never held up by it, and what a line of it
// holds cannot break the log's line.
TEST_F(Deliver, TheLoggedErrorLineIsTheFirstShownSafelyAndTheRestIsDrained) {
    PrivateSystemLog log(folder_.path() + "/log");
    if (!log.usable()) GTEST_SKIP() << "no mount namespace for a private /dev/log";
    folder_.write("complain",
                  "#!/bin/sh\n"
                  "printf '\\n\\033[31mno\\tsuch group\\r\\nsecond line\\n' >&2\n"
                  "awk 'BEGIN { while (n++ < 200000) printf \"x\" }' >&2\n"
                  "exit 4\n");
    fs::permissions(folder_.path() + "/complain", fs::perms::owner_all);
    run_with(folder_.path() + "/complain", log.around({build_dir_binary()}));
    const std::string line = "deliver of " + filed_name_ + ": `" + folder_.path() +
                             "/complain` ended with status 4: \\x1b[31mno\\x09such group\\x0d";
    const std::string logged = log.wait_for(line, 20s);
    EXPECT_NE(logged.find(line + "\n"), std::string::npos) << logged;

    // A first line longer than a log line takes is cut.
    log.received();
    folder_.write("complain",
                  "#!/bin/sh\nawk 'BEGIN { while (n++ < 200000) printf \"x\" }' >&2\nexit 5\n");
    TelnetOptions options = door_in(folder_);
    options.argv = log.around({build_dir_binary()});
    TelnetSession again(options);
    ASSERT_TRUE(again.wait_for_text("Press Any Key to Begin...")) << again.screen_text();
    again.send(on_the_wire(kGeneralKeys + "5\r"));
    EXPECT_EQ(again.wait_exit(20s), 0) << again.screen_text();
    const std::string cut = "ended with status 5: " + std::string(300, 'x') + "...\n";
    EXPECT_NE(log.wait_for(cut, 20s).find(cut), std::string::npos) << log.received();
}

}  // namespace
}  // namespace terminal_test
