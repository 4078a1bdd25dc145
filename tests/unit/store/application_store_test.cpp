#include "store/application_store.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace store {
namespace {

namespace fs = std::filesystem;

struct ToldLines final : host::OperatorLines {
    void tell(std::string_view line) override { lines.emplace_back(line); }
    std::vector<std::string> lines;
};

// 2026-12-25 21:05:43 UTC
constexpr std::int64_t kBegan = 1798232743;

class StoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "aldoran-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        store_ = (root_ / "applications").string();
    }
    void TearDown() override { fs::remove_all(root_); }
    // An empty folder again, for the next case of a table.
    void start_again() {
        fs::remove_all(root_);
        fs::create_directory(root_);
        store_ = (root_ / "applications").string();
    }

    ApplicationStore open(std::int64_t process = ::getpid()) {
        return ApplicationStore(store_, {kBegan, 3, process}, std::nullopt, told_);
    }
    std::map<std::string, std::string> files_in(const std::string& which) const {
        std::map<std::string, std::string> found;
        for (const auto& entry : fs::directory_iterator(fs::path(store_) / which)) {
            std::ifstream in{entry.path(), std::ios::binary};
            found[entry.path().filename().string()] = {std::istreambuf_iterator<char>{in}, {}};
        }
        return found;
    }
    static void write_through(const ApplicationStore::Created& created, const std::string& bytes) {
        ASSERT_EQ(created.opened.failure, platform::FileFailure::none);
        ASSERT_EQ(::write(created.opened.handle.id, bytes.data(), bytes.size()),
                  static_cast<ssize_t>(bytes.size()));
        ::close(created.opened.handle.id);
    }
    // The number of a process that has ended.
    static std::int64_t gone_process() {
        const pid_t pid = ::fork();
        if (pid == 0) ::_exit(0);
        ::waitpid(pid, nullptr, 0);
        return pid;
    }
    std::string refusal() {
        try {
            open();
        } catch (const StoreRefused& refused) {
            return refused.what();
        }
        return "(not refused)";
    }
    void plant(const std::string& name, const std::string& bytes) const {
        std::ofstream{fs::path(store_) / "tmp" / name, std::ios::binary} << bytes;
    }

    fs::path root_;
    std::string store_;
    ToldLines told_;
};

TEST_F(StoreTest, ARunsFileIsWrittenInTmpAndFiledIntoNewUnderItsEnding) {
    ApplicationStore store = open(12345);
    store.file({RunEnding::complete});
    EXPECT_TRUE(files_in("new").empty()) << "nothing made, nothing filed";
    const ApplicationStore::Created created = store.create("Luke Sky!");
    const std::string writing = "20261225T210543Z_node3_pid12345_LUKESKY.APP";
    EXPECT_EQ(created.path, store_ + "/tmp/" + writing);
    write_through(created, "Luke Sky!\r\n");
    EXPECT_EQ(files_in("tmp"), (std::map<std::string, std::string>{{writing, "Luke Sky!\r\n"}}));
    EXPECT_TRUE(files_in("new").empty());

    store.file({RunEnding::error, 61});
    EXPECT_TRUE(files_in("tmp").empty());
    const std::map<std::string, std::string> filed{
        {"20261225T210543Z_node3_pid12345_LUKESKY.error-61.APP", "Luke Sky!\r\n"}};
    EXPECT_EQ(files_in("new"), filed);
    // Only the first end counts.
    store.file({RunEnding::complete});
    EXPECT_EQ(files_in("new"), filed);
    // One line for the operator per application filed.
    EXPECT_EQ(told_.lines,
              std::vector<std::string>{store_ + "/new/" + filed.begin()->first + ": filed"});
}

TEST_F(StoreTest, RunsOfOneNameKeepAFileEach) {
    ApplicationStore first = open(777);
    ApplicationStore second = open(777);
    write_through(first.create("ann"), "first\r\n");
    const ApplicationStore::Created again = second.create("ann");
    EXPECT_TRUE(again.path.ends_with("_ANN-1.APP")) << again.path;
    write_through(again, "second\r\n");
    first.file({RunEnding::hang_up});
    second.file({RunEnding::hang_up});
    EXPECT_EQ(files_in("new"),
              (std::map<std::string, std::string>{
                  {"20261225T210543Z_node3_pid777_ANN-1.hang-up.APP", "second\r\n"},
                  {"20261225T210543Z_node3_pid777_ANN.hang-up.APP", "first\r\n"}}));
}

// A run killed outright leaves its file in tmp/; the next run to open the store files it, but
// never a file that a process may still be writing, nor one that is not an application's.
TEST_F(StoreTest, OpeningFilesWhatKilledRunsLeftAndNothingElse) {
    open();
    const std::string gone = std::to_string(gone_process());
    const std::string killed = "20261225T210543Z_node1_pid" + gone + "_VADER.APP";
    plant(killed, "half an application");
    // Its process lives: it may have made the file a moment ago and not locked it yet.
    const std::string living =
        "20261225T210543Z_node1_pid" + std::to_string(::getpid()) + "_ME.APP";
    plant(living, "mine");
    // Its process is gone, but something holds the lock still.
    const std::string held = "20261225T210543Z_node2_pid" + gone + "_HELD.APP";
    plant(held, "held");
    const int holder = ::open((store_ + "/tmp/" + held).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    plant("notes.txt", "the sysop's");
    // A run that could not file its application left it with its ending: it keeps that ending.
    const std::string ended = "20261225T210543Z_node1_pid" + gone + "_FULL.error-61.APP";
    plant(ended, "disk full");

    open();
    EXPECT_EQ(
        files_in("new"),
        (std::map<std::string, std::string>{
            {"20261225T210543Z_node1_pid" + gone + "_VADER.killed.APP", "half an application"},
            {ended, "disk full"}}));
    EXPECT_EQ(files_in("tmp").size(), 3u);
    ::close(holder);
    open();
    EXPECT_EQ(files_in("new").size(), 3u);
    EXPECT_EQ(files_in("new").count("20261225T210543Z_node2_pid" + gone + "_HELD.killed.APP"), 1u);
}

// The number in a killed run's name may be taken by a new process long after, one that never
// held the file: its lock is free, and the process began after the file was last written.
TEST_F(StoreTest, AKilledRunsNumberTakenByAProcessBegunSinceIsNoWriter) {
    open();
    const pid_t later = ::fork();
    if (later == 0) {
        ::pause();
        ::_exit(0);
    }
    ASSERT_GT(later, 0);
    const std::string prefix = "20261225T210543Z_node1_pid" + std::to_string(later);
    plant(prefix + "_REUSED.APP", "killed an hour before");
    fs::last_write_time(fs::path(store_) / "tmp" / (prefix + "_REUSED.APP"),
                        fs::file_time_type::clock::now() - std::chrono::hours(1));
    // Made after the process began: it may be that process's, not yet locked.
    plant(prefix + "_FRESH.APP", "being written");

    open();
    ::kill(later, SIGKILL);
    ::waitpid(later, nullptr, 0);
    EXPECT_EQ(files_in("new"), (std::map<std::string, std::string>{
                                   {prefix + "_REUSED.killed.APP", "killed an hour before"}}));
    EXPECT_EQ(files_in("tmp"),
              (std::map<std::string, std::string>{{prefix + "_FRESH.APP", "being written"}}));
}

// A file that cannot be renamed into new/ (a full disk, a folder gone) stays in tmp/, but under
// the name that keeps how its run ended, so the next run files it as that and not as killed.
TEST_F(StoreTest, AnApplicationThatCannotBeFiledKeepsItsEndingForTheNextRun) {
    // The writer's number names a process that has ended, as it has when the next run looks.
    const std::string writer = std::to_string(gone_process());
    ApplicationStore store = open(std::stoll(writer));
    write_through(store.create("ann"), "ann\r\n");
    fs::remove(fs::path(store_) / "new");
    store.file({RunEnding::error, 61});
    const std::string kept = "20261225T210543Z_node3_pid" + writer + "_ANN.error-61.APP";
    EXPECT_EQ(files_in("tmp"), (std::map<std::string, std::string>{{kept, "ann\r\n"}}));
    ASSERT_EQ(told_.lines.size(), 1u);
    EXPECT_EQ(told_.lines[0], store_ + "/tmp/20261225T210543Z_node3_pid" + writer +
                                  "_ANN.APP: cannot be filed into " + store_ +
                                  "/new: No such file or directory; kept as " + kept + " in " +
                                  store_ + "/tmp for the next run to file");
    open();
    EXPECT_EQ(files_in("new"), (std::map<std::string, std::string>{{kept, "ann\r\n"}}));
    EXPECT_TRUE(files_in("tmp").empty());
}

TEST_F(StoreTest, AFolderThatOthersCouldChangeIsRefusedWithOneLine) {
    const std::string why = ": not used as the application store: ";
    const struct {
        const char* what;
        std::function<void()> prepare;
        std::string line;
    } cases[] = {
        {"writable by all",
         [&] {
             fs::create_directory(store_);
             fs::permissions(store_, fs::perms::all);
         },
         store_ + why + "group or others can write in it (mode 0777)"},
        {"writable by the group",
         [&] {
             fs::create_directory(store_);
             fs::permissions(store_, fs::perms::owner_all | fs::perms::group_write);
         },
         store_ + why + "group or others can write in it (mode 0720)"},
        {"a symbolic link",
         [&] {
             fs::create_directory(root_ / "elsewhere");
             fs::permissions(root_ / "elsewhere", fs::perms::owner_all);
             fs::create_directory_symlink(root_ / "elsewhere", store_);
         },
         store_ + why + "it is a symbolic link"},
        {"a symbolic link named with a slash after it",
         [&] {
             fs::create_directory(root_ / "elsewhere");
             fs::permissions(root_ / "elsewhere", fs::perms::owner_all);
             fs::create_directory_symlink(root_ / "elsewhere", store_);
             store_ += "/";
         },
         store_ + "/" + why + "it is a symbolic link"},
        {"a symbolic link named as its own \".\"",
         [&] {
             fs::create_directory(root_ / "elsewhere");
             fs::permissions(root_ / "elsewhere", fs::perms::owner_all);
             fs::create_directory_symlink(root_ / "elsewhere", store_);
             store_ += "//.";
         },
         store_ + "//." + why + "it is a symbolic link"},
        {"tmp/ a symbolic link",
         [&] {
             fs::create_directory(store_);
             fs::permissions(store_, fs::perms::owner_all);
             fs::create_directory_symlink(root_, fs::path(store_) / "tmp");
         },
         store_ + "/tmp" + why + "it is a symbolic link"},
        {"a file", [&] { std::ofstream{store_} << "x"; }, store_ + why + "it is not a folder"},
        {"in a missing folder", [&] { store_ = (root_ / "missing" / "applications").string(); },
         (root_ / "missing" / "applications").string() + why +
             "it cannot be made or opened: No such file or directory"},
    };
    for (const auto& c : cases) {
        start_again();
        c.prepare();
        EXPECT_EQ(refusal(), c.line) << c.what;
    }
    if (::geteuid() != 0) GTEST_SKIP() << "another user's folder needs root to make";
    start_again();
    fs::create_directory(store_);
    fs::permissions(store_, fs::perms::owner_all);
    ASSERT_EQ(::chown(store_.c_str(), 4242, 4242), 0);
    EXPECT_EQ(refusal(),
              store_ + why + "it belongs to uid 4242, not to uid 0 that runs the program");
}

// Whoever may rename an entry of a folder above the store could swap the store's path for a
// folder of their own while a run goes on, and the path handed to the deliver command would
// lead there. Only a sticky folder lets nobody but an entry's owner rename it.
TEST_F(StoreTest, AFolderAboveTheStoreThatOthersCouldChangeIsRefused) {
    const std::string why = ": not used as the application store: the folder ";
    const auto folder_above = [&](const std::string& name, fs::perms perms) {
        fs::create_directories(root_ / name);
        fs::permissions(root_ / name, perms);
        return (fs::canonical(root_) / name).string();
    };
    using fs::perms;
    const perms all_but_others_write = perms::all & ~perms::others_write;
    const struct {
        const char* what;
        std::string above;  // the folder named in the refusal, under root_
        fs::perms perms;
        std::string store;  // under the folder above
        std::string line;   // after the folder's path; empty: the store is used
    } cases[] = {
        {"writable by all", "open", perms::all, "applications",
         " above it can be written by group or others, with no sticky bit (mode 0777)"},
        {"writable by its group", "group", all_but_others_write, "applications",
         " above it can be written by group or others, with no sticky bit (mode 0775)"},
        {"further up", "open", perms::all, "mine/applications",
         " above it can be written by group or others, with no sticky bit (mode 0777)"},
        {"sticky, as /tmp is", "shared", perms::all | perms::sticky_bit, "applications", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        start_again();
        const std::string above = folder_above(c.above, c.perms);
        store_ = above + "/" + c.store;
        if (c.store == "mine/applications") {
            fs::create_directory(above + "/mine");
            fs::permissions(above + "/mine", perms::owner_all);
        }
        if (c.line.empty()) {
            EXPECT_EQ(refusal(), "(not refused)");
        } else {
            EXPECT_EQ(refusal(), store_ + why + above + c.line);
        }
    }
    if (::geteuid() != 0) GTEST_SKIP() << "another user's folder needs root to make";
    start_again();
    const std::string theirs =
        folder_above("theirs", perms::all & ~perms::group_write & ~perms::others_write);
    ASSERT_EQ(::chown(theirs.c_str(), 4242, 4242), 0);
    store_ = theirs + "/applications";
    EXPECT_EQ(refusal(), store_ + why + theirs + " above it belongs to uid 4242");
}

// A symbolic link on the way to the store is followed once, at the start; the deliver command
// is given the path of the folder that was checked, not one through a link that others could
// change.
TEST_F(StoreTest, DeliverIsGivenThePathThatWasCheckedWithNoLinkOnIt) {
    fs::create_directory(root_ / "open");
    fs::permissions(root_ / "open", fs::perms::all);
    fs::create_directory(root_ / "safe");
    fs::permissions(root_ / "safe", fs::perms::owner_all);
    fs::create_directory_symlink(root_ / "safe", root_ / "open" / "link");
    store_ = (root_ / "open" / "link" / "applications").string();
    const std::string delivered = (root_ / "delivered").string();
    ApplicationStore store(store_, {kBegan, 3, 12345},
                           "printenv ALDORAN_APPLICATION > " + delivered + ".part && mv " +
                               delivered + ".part " + delivered,
                           told_);
    write_through(store.create("ann"), "ann\r\n");
    store.file({RunEnding::complete});
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!fs::exists(delivered) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in{delivered};
    const std::string path{std::istreambuf_iterator<char>{in}, {}};
    EXPECT_EQ(path, (fs::canonical(root_) / "safe" / "applications" / "new" /
                     "20261225T210543Z_node3_pid12345_ANN.complete.APP")
                            .string() +
                        "\n");
}

struct Modes {
    unsigned store, tmp, filed, seen, file;
    gid_t file_group;
};

// The group's access follows the store folder's: files and new/ and cur/ readable by the store's
// group when it may read and search the store, tmp/ never, and others nowhere.
TEST_F(StoreTest, WhatIsFiledIsTheGroupsToReadWhenTheStoreIs) {
    const auto modes = [this]() {
        const auto mode = [](const fs::path& path, gid_t* group = nullptr) {
            struct stat status {};
            EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
            if (group) *group = status.st_gid;
            return static_cast<unsigned>(status.st_mode & 07777);
        };
        Modes found{};
        found.store = mode(store_);
        found.tmp = mode(fs::path(store_) / "tmp");
        found.filed = mode(fs::path(store_) / "new");
        found.seen = mode(fs::path(store_) / "cur");
        const auto filed = files_in("new");
        EXPECT_EQ(filed.size(), 1u);
        if (!filed.empty())
            found.file = mode(fs::path(store_) / "new" / filed.begin()->first, &found.file_group);
        return found;
    };
    const auto file_one = [this](std::int64_t process) {
        ApplicationStore store = open(process);
        write_through(store.create("ann"), "ann\r\n");
        store.file({RunEnding::complete});
    };
    // A group of the user's own that is not the one files are made with, when there is one.
    gid_t other_group = ::getegid();
    std::vector<gid_t> groups(64);
    const int count = ::getgroups(static_cast<int>(groups.size()), groups.data());
    for (int i = 0; i < count; ++i)
        if (groups[static_cast<std::size_t>(i)] != ::getegid()) other_group = groups[i];
    if (::geteuid() == 0) other_group = 4244;

    file_one(1);
    EXPECT_EQ(modes().file, 0600u) << "a store made by the program is the user's alone";
    EXPECT_EQ(modes().filed, 0700u);
    EXPECT_EQ(modes().seen, 0700u);

    start_again();
    fs::create_directory(store_);
    ASSERT_EQ(::chmod(store_.c_str(), 0750), 0);
    ASSERT_EQ(::chown(store_.c_str(), static_cast<uid_t>(-1), other_group), 0);
    // A new/ the sysop made before opening the store to the group follows it too.
    fs::create_directory(fs::path(store_) / "new");
    ASSERT_EQ(::chmod((fs::path(store_) / "new").c_str(), 0700), 0);
    file_one(2);
    const Modes shared = modes();
    EXPECT_EQ(shared.file, 0640u);
    EXPECT_EQ(shared.file_group, other_group);
    EXPECT_EQ(shared.filed, 0750u);
    EXPECT_EQ(shared.seen, 0750u);
    EXPECT_EQ(shared.tmp, 0700u);
    // Sharing with the group is no trouble to tell: each filing's own line is all there is.
    for (const std::string& line : told_.lines)
        EXPECT_TRUE(line.ends_with(".complete.APP: filed")) << line;

    // Write by the group is the sysop's to allow in new/ and cur/, where the group's readers move
    // what they have seen; in tmp/ it is still refused.
    ASSERT_EQ(::chmod((fs::path(store_) / "new").c_str(), 0770), 0);
    ASSERT_EQ(::chmod((fs::path(store_) / "cur").c_str(), 0770), 0);
    EXPECT_EQ(refusal(), "(not refused)");
    ASSERT_EQ(::chmod((fs::path(store_) / "tmp").c_str(), 0770), 0);
    EXPECT_EQ(refusal(), store_ +
                             "/tmp: not used as the application store: group or others can "
                             "write in it (mode 0770)");
}

}  // namespace
}  // namespace store
