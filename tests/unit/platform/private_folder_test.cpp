/*
 * Checks on a real file system how private folders are made and opened, how new files are created
 * locked, and how files move between folders. Each test works below a fresh temporary folder that
 * is removed afterwards. Locks are tried by asking the same folder for a file that a CreatedFile
 * still holds, and moves by asking the held file which name leads to it.
 */
#include "platform/private_folder.hpp"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include "tests/support/text.hpp"

namespace platform {
namespace {

namespace fs = std::filesystem;

class PrivateFolderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "aldoran-XXXXXX").string();
        // mkdtemp writes the chosen name over the X's in place, so it needs the string's own
        // buffer, and the root can be set only afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
    }
    void TearDown() override { fs::remove_all(root_); }

    std::string path(const std::string& name) const { return (root_ / name).string(); }
    static unsigned mode_of(const std::string& path) {
        // lstat looks at a symbolic link itself, not its target. A missing path gives 0, which
        // matches none of the modes expected here.
        struct stat status {};
        return ::lstat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
    }

    fs::path root_;
};

TEST_F(PrivateFolderTest, IsMadeOwnerOnlyWhenMissingAndOpenedAsItIsOtherwise) {
    const PrivateFolder store = PrivateFolder::open(path("store"));
    const PrivateFolder tmp = store.inner("tmp");
    EXPECT_EQ(mode_of(path("store")), 0700u);
    EXPECT_EQ(mode_of(path("store/tmp")), 0700u);
    EXPECT_EQ(tmp.path(), path("store") + "/tmp");
    ASSERT_EQ(::chmod(path("store").c_str(), 0750), 0);
    // Opening an existing folder neither refuses the wider mode nor tightens it back to 0700.
    EXPECT_NO_THROW(PrivateFolder::open(path("store")));
    EXPECT_EQ(mode_of(path("store")), 0750u);
}

TEST_F(PrivateFolderTest, ANewFileIsNeverMadeTwiceAndStaysLockedWhileHeld) {
    const PrivateFolder folder = PrivateFolder::open(path("store"));
    CreatedFile made = folder.create_locked("a.APP");
    ASSERT_TRUE(made.file.has_value());
    EXPECT_EQ(mode_of(path("store/a.APP")), 0600u);
    EXPECT_EQ(folder.create_locked("a.APP").failure, FileFailure::already_exists);
    // Nothing is made through a symbolic link either.
    fs::create_symlink(path("outside"), path("store/link.APP"));
    EXPECT_EQ(folder.create_locked("link.APP").failure, FileFailure::already_exists);
    // The link's target is missing, so a create that followed links would have made it.
    EXPECT_FALSE(fs::exists(path("outside")));
    EXPECT_FALSE(folder.lock_if_free("link.APP").has_value());

    // The writer's own descriptor comes and goes; the lock stays with the file.
    const OpenResult writer = made.file->writer();
    ASSERT_EQ(writer.failure, FileFailure::none);
    ASSERT_EQ(::write(writer.handle.id, "answers", 7), 7);
    ::close(writer.handle.id);
    // Holder and asker are one process, so the lock has to tell two opens of a file apart. Record
    // locks owned by the process would not, and closing the writer's descriptor would have dropped
    // them.
    EXPECT_FALSE(folder.lock_if_free("a.APP").has_value());
    EXPECT_EQ(test_support::read_file(path("store/a.APP")), "answers");

    // Destroying the held file gives up its lock, so the next attempt succeeds.
    made.file.reset();
    EXPECT_TRUE(folder.lock_if_free("a.APP").has_value());
}

TEST_F(PrivateFolderTest, AMoveNeverReplacesAFile) {
    const PrivateFolder from = PrivateFolder::open(path("tmp"));
    const PrivateFolder to = PrivateFolder::open(path("new"));
    CreatedFile moving = from.create_locked("a");
    ASSERT_TRUE(moving.file.has_value());
    std::ofstream{path("new/taken")} << "filed before";

    EXPECT_EQ(from.move("a", to, "taken").failure, FileFailure::already_exists);
    EXPECT_EQ(test_support::read_file(path("new/taken")), "filed before");
    // A refused move must leave the source under its old name as well as the target's content
    // untouched.
    EXPECT_TRUE(moving.file->is_named(from, "a"));

    EXPECT_EQ(from.move("a", to, "free").failure, FileFailure::none);
    EXPECT_FALSE(moving.file->is_named(from, "a"));
    // The file stays held across the move: is_named follows the file itself, not the name it was
    // created under.
    EXPECT_TRUE(moving.file->is_named(to, "free"));
    EXPECT_EQ(to.sync().failure, FileFailure::none);
}

}  // namespace
}  // namespace platform
