#include "review/store_listing.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>

#include <filesystem>
#include <fstream>
#include <functional>

#include "review/listing_output.hpp"

namespace review {
namespace {

namespace fs = std::filesystem;

const std::string kFirst = "20261201T000000Z_node1_pid1_ANN.complete.APP";
const std::string kMoving = "20261202T000000Z_node1_pid2_BOB.complete.APP";
const std::string kLast = "20261203T000000Z_node1_pid3_CAT.complete.APP";

// The file system, with a step of the test's own once the listing has read a folder or before
// it reads one: what another program (a deliver command, a mail reader) does to the store while
// it is listed.
class ChangingReading : public StoreReading {
  public:
    std::function<void(const std::string& folder, bool read)> step;

    std::vector<platform::FolderEntry> read_folder(const std::string& path) override {
        step(path, false);
        std::vector<platform::FolderEntry> entries = platform::read_folder(path);
        step(path, true);
        return entries;
    }
    std::string read_file(const std::string& path, std::size_t at_most) override {
        return platform::read_file(path, at_most);
    }
    bool is_present(const std::string& path) override { return fs::exists(path); }
};

class StoreListingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "aldoran-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        store_ = pattern;
        fs::create_directories(store_ / "new");
        fs::create_directories(store_ / "cur");
        for (const std::string& name : {kFirst, kMoving, kLast})
            std::ofstream(store_ / "new" / name, std::ios::binary) << "H\r\n";
    }
    void TearDown() override { fs::remove_all(store_); }

    std::vector<std::string> listed_paths(const StoreListing& listing) const {
        std::vector<std::string> paths;
        for (const ListedApplication& entry : listing.applications)
            paths.push_back(fs::relative(entry.path, store_).string());
        return paths;
    }

    fs::path store_;
};

// A file that goes between the read of its folder and its open is no longer there to list,
// which is no failure to read it; one that a reader moved to cur/ is listed there, once.
TEST_F(StoreListingTest, AFileThatMovesWhileTheStoreIsListedIsListedWhereItWentOrNot) {
    const struct {
        const char* what;
        std::string moved_while;  // the folder, after whose read ("new") or before ("cur")
        std::string to;           // relative to the store
        std::vector<std::string> listed;
    } cases[] = {
        {"taken out of the store after new/ was read",
         "new",
         "delivered",
         {"new/" + kFirst, "new/" + kLast}},
        {"marked seen after new/ was read",
         "new",
         "cur/" + kMoving + ":2,S",
         {"new/" + kFirst, "cur/" + kMoving + ":2,S", "new/" + kLast}},
        {"marked seen after it was read in new/",
         "cur",
         "cur/" + kMoving + ":2,S",
         {"new/" + kFirst, "cur/" + kMoving + ":2,S", "new/" + kLast}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        ChangingReading reading;
        reading.step = [&](const std::string& folder, bool read) {
            const bool now = c.moved_while == "new" ? folder == (store_ / "new").string() && read
                                                    : folder == (store_ / "cur").string() && !read;
            if (now) fs::rename(store_ / "new" / kMoving, store_ / c.to);
        };
        const StoreListing listing = list_store(store_.string(), reading);
        EXPECT_TRUE(listing.passed_over.empty()) << listing.passed_over.front().why;
        EXPECT_EQ(listed_paths(listing), c.listed);
    }
}

// A filed application this reader may not read is still one of the store's: the count takes it
// from its name, though the listing cannot show it.
TEST_F(StoreListingTest, AnApplicationThatCannotBeReadIsStillCounted) {
    fs::rename(store_ / "new" / kLast, store_ / "cur" / (kLast + ":2,S"));
    class Refusing : public ChangingReading {
      public:
        std::string read_file(const std::string& path, std::size_t at_most) override {
            if (path.find(kMoving) != std::string::npos) throw platform::ReadFailure(path, EACCES);
            return ChangingReading::read_file(path, at_most);
        }
    } reading;
    reading.step = [](const std::string&, bool) {};
    const StoreListing listing = list_store(store_.string(), reading);
    EXPECT_EQ(listed_paths(listing),
              (std::vector<std::string>{"new/" + kFirst, "cur/" + kLast + ":2,S"}));
    ASSERT_EQ(listing.passed_over.size(), 1u);
    EXPECT_EQ(count_line(listing, (store_ / "tmp").string()),
              "applications: 3, unseen: 2, complete: 3, still being written: 0");
}

}  // namespace
}  // namespace review
