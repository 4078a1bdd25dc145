/*
 * Runs a ChannelTable over the real POSIX file system and checks what reaches the disk and which
 * error number a failing open or write raises. A print goes from the selected channel into a
 * buffer and reaches the file at a flush, brought about by a full buffer or by close_all_files, so
 * the tests read the file back on both sides of that point. Cases that lower a process limit or
 * change the user run in a forked child, which reports through its exit status.
 */
#include "host/file_channel.hpp"
#include "platform/posix_file_system.hpp"
#include "platform/signal_events.hpp"

#include "fake_file_system.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include "tests/support/text.hpp"

namespace host {
namespace {

using testing::error_raised_by;
using testing::RecordedScreen;

// Each test runs in a fresh directory of its own, as the program runs in the current one.
class RealFileSystemTest : public ::testing::Test {
  protected:
    // mkdtemp replaces the X's in place, hence the writable string. The old current directory is
    // noted before the switch, or TearDown would return into the directory it removes.
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "aldoran-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        directory_ = pattern;
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(directory_);
    }
    void TearDown() override {
        // Leaves before removing: a process standing in a deleted directory could not ask for its
        // current path in the next SetUp.
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(directory_);
    }

    static void write_file(const char* path, const std::string& bytes) {
        std::ofstream{path, std::ios::binary} << bytes;
    }
    // Runs the body in a child process; its exit status is the error number it raised, or 0.
    template <typename Body>
    static int error_raised_in_child(Body&& body) {
        // The child works on a copy of the fixture, so its opens do not show in the parent's
        // table. It ends through _exit, which runs no destructors or exit handlers of the test
        // program.
        const pid_t pid = ::fork();
        if (pid == 0) {
            int code = 0;
            try {
                code = body();
            } catch (const console::RunTimeError& error) {
                code = error.number;
            } catch (...) {
                // An exit status keeps 8 bits. 250 marks an exception of another type; the bodies
                // return 251 and 252 for trouble of their own.
                code = 250;
            }
            ::_exit(code);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        // A child killed by a signal has no exit status, and -1 matches no expected number.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::filesystem::path directory_;
    std::filesystem::path previous_;
    platform::PosixFileSystem files;
    RecordedScreen screen;
    ChannelTable table{files, screen};
};

// Opening creates a new file empty but leaves an old file's bytes alone. The two prints make 13
// bytes, 8 for the text line and 5 for the number with its blanks, too few to fill the buffer, so
// the cut waits for the close.
TEST_F(RealFileSystemTest, OldFileIsCutAtTheFirstFlushAndNewFileExistsAtOnce) {
    write_file("ALD.APP", std::string(10000, 'o'));
    table.open_for_output("ALD.APP", 1);
    table.open_for_output("NEW.APP", 2);
    EXPECT_EQ(test_support::read_file("NEW.APP"), "");
    table.select_output_channel(1);
    table.print_text_line("answer");
    table.select_output_channel(1);
    table.print_integer_line(2);
    EXPECT_EQ(test_support::read_file("ALD.APP"), std::string(10000, 'o'));

    table.close_all_files();
    EXPECT_EQ(test_support::read_file("ALD.APP"), "answer\r\n 2 \r\n");
    EXPECT_EQ(test_support::read_file("NEW.APP"), "");
}

TEST_F(RealFileSystemTest, DirectoryOfTheFilesNameRaises75) {
    std::filesystem::create_directory("ALD.APP");
    EXPECT_EQ(error_raised_by([&] { table.open_for_output("ALD.APP", 1); }), 75);
}

TEST_F(RealFileSystemTest, MissingDirectoryOnTheWayRaises76) {
    write_file("plain", "a file, not a directory");
    // A backslash separates directories as a slash does. Taken as part of the name, it would let
    // this open create a file and raise nothing.
    EXPECT_EQ(error_raised_by([&] { table.open_for_output("missing\\ALD.APP", 1); }), 76);
    EXPECT_EQ(error_raised_by([&] { table.open_for_output("plain/ALD.APP", 1); }), 76);
    EXPECT_FALSE(std::filesystem::exists("missing"));
}

// One link leads to a file, the other to nothing. Following the first could overwrite its target
// and following the second could create one, so both targets are checked besides the error.
TEST_F(RealFileSystemTest, SymbolicLinkOfTheFilesNameRaises75AndWritesNothingThrough) {
    write_file("elsewhere", "not the application");
    std::filesystem::create_symlink("elsewhere", "ALD.APP");
    std::filesystem::create_symlink("missing", "NEW.APP");
    EXPECT_EQ(error_raised_by([&] { table.open_for_output("ALD.APP", 1); }), 75);
    EXPECT_EQ(error_raised_by([&] { table.open_for_output("NEW.APP", 1); }), 75);
    EXPECT_EQ(test_support::read_file("elsewhere"), "not the application");
    EXPECT_FALSE(std::filesystem::exists("missing"));
}

TEST_F(RealFileSystemTest, RemovedCurrentDirectoryRaises76) {
    std::filesystem::create_directory("gone");
    std::filesystem::current_path("gone");
    // Removed by its full name, because the process stands inside it and relative names no longer
    // lead there.
    std::filesystem::remove(directory_ / "gone");
    const auto error = testing::error_of([&] { table.open_for_output("ALD.APP", 1); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->number, 76);
    ASSERT_TRUE(error->detail);
    EXPECT_EQ(error->detail->system_error, ENOENT);
    // An absolute name does not depend on the current directory.
    EXPECT_EQ(error_raised_by([&] { table.open_for_output("/dev/null", 1); }), 0);
}

TEST_F(RealFileSystemTest, FullDiskRaises61AndKeepsEveryLineThatReachedTheFile) {
    constexpr rlim_t limit = 1000;  // the second flush of 512 bytes falls short
    std::string printed;
    for (int line = 0; line < 30; ++line) {
        printed += std::string(98, static_cast<char>('a' + line % 26)) + "\r\n";
    }
    // Needs a child: without privilege a lowered hard limit cannot be raised again, and the tests
    // that follow would run under it.
    const int error = error_raised_in_child([&] {
        const rlimit size{limit, limit};
        if (::setrlimit(RLIMIT_FSIZE, &size) != 0) return 251;
        // The program's own signal setup, under which the limit is a failed write.
        const platform::SignalEvents signals;
        int raised = error_raised_by([&] {
            table.open_for_output("ALD.APP", 1);
            for (int line = 0; line < 30; ++line) {
                table.select_output_channel(1);
                table.print_text_line(std::string_view{printed}.substr(line * 100u, 98));
            }
        });
        // The channel is gone already, so the end sequence's close has nothing to do.
        if (error_raised_by([&] { table.close_all_files(); }) != 0) raised = 252;
        return raised;
    });
    EXPECT_EQ(error, 61);
    // The first flush puts 512 bytes in the file and the second 488 more, which makes ten whole
    // lines of 100 bytes.
    EXPECT_EQ(test_support::read_file("ALD.APP"), printed.substr(0, limit));
}

TEST_F(RealFileSystemTest, SecondRunOnTheSameFileRaises70AndCutsNothing) {
    write_file("ALD.APP", "the first run's old file\r\n");
    table.open_for_output("ALD.APP", 1);

    // Another run: its own table and descriptors, as another process would have.
    platform::PosixFileSystem other_files;
    // Both tables live in one process, so the refusal depends on a lock that belongs to the open
    // file. A record lock owned by the process would let this second open through.
    ChannelTable other{other_files, screen};
    const auto refused = testing::error_of([&] { other.open_for_output("ALD.APP", 1); });
    ASSERT_TRUE(refused && refused->detail);
    EXPECT_EQ(refused->number, 70);
    // The operator hears what happened, not the system's words for a lock held.
    EXPECT_EQ(refused->detail->reason, "another run is writing this file");
    EXPECT_EQ(error_raised_by([&] { other.close_all_files(); }), 0);
    EXPECT_EQ(test_support::read_file("ALD.APP"), "the first run's old file\r\n");

    table.select_output_channel(1);
    table.print_text_line("first run");
    table.close_all_files();
    EXPECT_EQ(test_support::read_file("ALD.APP"), "first run\r\n");
    // The first run's close gave up the lock, and the refused open did not leave channel 1 of this
    // table taken.
    EXPECT_EQ(error_raised_by([&] { other.open_for_output("ALD.APP", 1); }), 0);
}

// In a folder that others write in, ALD.APP may be a hard link to a file of ours, or another
// user's file: the application file refuses both and leaves them as they were.
TEST_F(RealFileSystemTest, APlantedApplicationFileRaises70AndKeepsItsBytes) {
    write_file("mine", "a file of ours");
    std::filesystem::create_hard_link("mine", "ALD.APP");
    EXPECT_EQ(
        error_raised_by([&] { table.open_for_output("ALD.APP", 1, ExistingFile::own_regular); }),
        70);
    EXPECT_EQ(test_support::read_file("mine"), "a file of ours");
    std::filesystem::remove("ALD.APP");
    // Giving a file to another user takes root. Root may write to it whatever its mode, so the 70
    // has to come from the owner check, not from a failed open.
    if (::geteuid() == 0) {
        write_file("ALD.APP", "another user's");
        ASSERT_EQ(::chown("ALD.APP", 4242, 4242), 0);
        EXPECT_EQ(error_raised_by(
                      [&] { table.open_for_output("ALD.APP", 1, ExistingFile::own_regular); }),
                  70);
        EXPECT_EQ(test_support::read_file("ALD.APP"), "another user's");
        std::filesystem::remove("ALD.APP");
    }
    // A file of our own with one name is written as before.
    write_file("ALD.APP", "an earlier run's");
    table.open_for_output("ALD.APP", 1, ExistingFile::own_regular);
    table.select_output_channel(1);
    table.print_text_line("this run");
    table.close_all_files();
    EXPECT_EQ(test_support::read_file("ALD.APP"), "this run\r\n");
}

TEST_F(RealFileSystemTest, ReadOnlyFileRaises75) {
    write_file("ALD.APP", "kept");
    std::filesystem::permissions("ALD.APP", std::filesystem::perms::owner_read |
                                                std::filesystem::perms::group_read |
                                                std::filesystem::perms::others_read);
    if (::geteuid() != 0) {
        EXPECT_EQ(error_raised_by([&] { table.open_for_output("ALD.APP", 1); }), 75);
    } else {
        // Root writes to any file; an unprivileged child sees the refusal.
        std::filesystem::permissions(directory_, std::filesystem::perms::owner_all |
                                                     std::filesystem::perms::group_read |
                                                     std::filesystem::perms::group_exec |
                                                     std::filesystem::perms::others_read |
                                                     std::filesystem::perms::others_exec);
        // mkdtemp makes a directory for its owner alone. Without the wider mode set above, the
        // child could be refused by the directory, and the test would pass without reaching the
        // file's own mode.
        constexpr uid_t nobody = 65534;
        const int error = error_raised_in_child([&] {
            // The group changes first, since after setuid the process no longer has the right to
            // change it.
            if (::setgid(nobody) != 0 || ::setuid(nobody) != 0) return 251;
            table.open_for_output("ALD.APP", 1);
            return 0;
        });
        if (error == 251)
            GTEST_SKIP() << "running as root, and cannot change to an unprivileged user";
        EXPECT_EQ(error, 75);
    }
    EXPECT_EQ(test_support::read_file("ALD.APP"), "kept");
}

// A device has no length to cut, so the cut that goes with the first flush must not turn into an
// error here.
TEST_F(RealFileSystemTest, CharacterDeviceTakesEveryPrint) {
    table.open_for_output("/dev/null", 1);
    table.select_output_channel(1);
    table.print_text_line("gone");
    EXPECT_EQ(error_raised_by([&] { table.close_all_files(); }), 0);
}

}  // namespace
}  // namespace host
