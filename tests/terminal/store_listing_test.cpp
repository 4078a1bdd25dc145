// --list through the real binary, on stores made here: what a reader sees, what a script parses,
// and that the store is left as it was.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <sstream>

#include "tests/terminal/group_view_fixture.hpp"

namespace terminal_test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A store with one application for each way a run ends, filed in another order than their
// times, beside files that are no filed application.
void make_store_of_every_ending(const fs::path& store) {
    const fs::path filed = store / "new";
    // The name gives the listing its time, node and ending, the content gives handle, real name
    // and role: this one is listed as 2026-12-25T21:05:43Z, node 3, complete. The byte \x82 is é
    // in code page 437, which the tests expect back as U+00E9.
    put(filed / "20261225T210543Z_node3_pid12345_SKYWALKR.complete.APP",
        crlf_lines(plus(general("SKYWALKER", "Luke Sk\x82walker"),
                        {" 1 ", "USR 14.4", "b1", "b2", "b3", "u1", "u2", "u3", "d1", "d2", "d3",
                         "uc", "rzr", "ptg", "night", "8/7", "n"})));
    // An empty file still counts as an application: time, node and ending come from its name,
    // while handle, real name and role are null in JSON and "-" in the table.
    put(filed / "20261224T080000Z_node1_pid201_BREAKER.break.APP", "");
    put(filed / "20261224T090000Z_node2_pid202_PICKY.refused-role.APP",
        crlf_lines(general("Picky", "P. Icky")));
    // The handle holds an escape sequence and the name only GONE31M; the listing is expected to
    // show the handle from the content.
    put(filed / "20261224T100000Z_node0_pid203_GONE31M.hang-up.APP",
        crlf_lines(plus(general("GONE\x1b[31m", "Gone Girl"), {" 3 ", "chaos"})));
    put(filed / "20261224T110000Z_node4_pid204_SLEEPY.idle.APP",
        crlf_lines(plus(general("Sleepy", "Z"), {" 2 "})));
    put(filed / "20261224T120000Z_node4_pid205_LATE.time-up.APP",
        crlf_lines(plus(general("Late", "L8"), {" 4 ", "The Board"})));
    put(filed / "20261224T130000Z_node5_pid206_NONAME.terminated.APP", "");
    // A full disk stopped the run inside the general lines: the last has no line end.
    put(filed / "20261226T000000Z_node1_pid207_FULL.error-61.APP", "Full\r\nF\r\nFu Ll\r\n1");
    put(filed / "20261223T235959Z_node7_pid208_KILLED.killed.APP",
        crlf_lines(plus(general("Killed", "K"), {" 1 ", "2400"})));
    // Same second, node and pid as the break above. This one is expected first, as the names order
    // them: '-' (0x2D) sorts before '.' (0x2E).
    put(filed / "20261224T080000Z_node1_pid201_BREAKER-2.complete.APP",
        crlf_lines(plus(general("Breaker", "B2"), {" 2 "})));
    // Three entries to pass over, each for another reason: a name of another form, a name without
    // an ending, and a folder under an otherwise fitting name.
    put(filed / "README.txt", "not an application\n");
    put(filed / "20261224T140000Z_node1_pid9_WRITING.APP", "");
    fs::create_directories(filed / "20261224T150000Z_node1_pid10_FOLDER.complete.APP");
    // Under tmp/ it is only counted, as the one still being written, and is not listed.
    put(store / "tmp" / "20261226T010000Z_node2_pid300_LIVE.APP", crlf_lines({"Live"}));
}

// The entries passed over come in the order of their names, then the counts. The ten applications
// are the files in new/ whose names have an ending; the two complete ones are SKYWALKR and
// BREAKER-2.
const std::string kPassedOver =
    "aldoran: passed over store/new/20261224T140000Z_node1_pid9_WRITING.APP: not the name of a "
    "filed application\n"
    "aldoran: passed over store/new/20261224T150000Z_node1_pid10_FOLDER.complete.APP: not a "
    "regular file\n"
    "aldoran: passed over store/new/README.txt: not the name of a filed application\n"
    "aldoran: applications: 10, unseen: 10, complete: 2, still being written: 1\n";

TEST(StoreListing, EveryEndingAsJsonLinesOldestFirst) {
    WorkFolder folder;
    make_store_of_every_ending(fs::path(folder.path()) / "store");
    const auto before = snapshot(folder.path());
    const ViewRun run = run_view(folder, {"--list", "--json", "store"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, kPassedOver);
    EXPECT_EQ(snapshot(folder.path()), before) << "the listing changed the store";

    // Builds one expected object. Handle, real name and role are json so that nullptr can stand
    // for a missing value; path begins with store because the command line names the store that
    // way.
    const auto entry = [](const std::string& file, const std::string& received, int node,
                          const json& handle, const json& real_name, const json& role,
                          const std::string& ended) {
        return json{{"file", file},
                    {"path", "store/new/" + file},
                    {"received", received},
                    {"node", node},
                    {"handle", handle},
                    {"real_name", real_name},
                    {"role", role},
                    {"ended", ended},
                    {"complete", ended == "complete"},
                    {"seen", false}};
    };
    // The number after "error-" has a field of its own, so ended is plain "error" here while the
    // table shows error-61. The other endings must have no error_number key, or the comparison
    // fails.
    json full_disk = entry("20261226T000000Z_node1_pid207_FULL.error-61.APP",
                           "2026-12-26T00:00:00Z", 1, "Full", "Fu Ll", nullptr, "error");
    full_disk["error_number"] = 61;
    const std::vector<json> expected = {
        entry("20261223T235959Z_node7_pid208_KILLED.killed.APP", "2026-12-23T23:59:59Z", 7,
              "Killed", "K", 1, "killed"),
        entry("20261224T080000Z_node1_pid201_BREAKER-2.complete.APP", "2026-12-24T08:00:00Z", 1,
              "Breaker", "B2", 2, "complete"),
        entry("20261224T080000Z_node1_pid201_BREAKER.break.APP", "2026-12-24T08:00:00Z", 1, nullptr,
              nullptr, nullptr, "break"),
        entry("20261224T090000Z_node2_pid202_PICKY.refused-role.APP", "2026-12-24T09:00:00Z", 2,
              "Picky", "P. Icky", nullptr, "refused-role"),
        entry("20261224T100000Z_node0_pid203_GONE31M.hang-up.APP", "2026-12-24T10:00:00Z", 0,
              "GONE\x1b[31m", "Gone Girl", 3, "hang-up"),
        entry("20261224T110000Z_node4_pid204_SLEEPY.idle.APP", "2026-12-24T11:00:00Z", 4, "Sleepy",
              "Z", 2, "idle"),
        entry("20261224T120000Z_node4_pid205_LATE.time-up.APP", "2026-12-24T12:00:00Z", 4, "Late",
              "L8", 4, "time-up"),
        entry("20261224T130000Z_node5_pid206_NONAME.terminated.APP", "2026-12-24T13:00:00Z", 5,
              nullptr, nullptr, nullptr, "terminated"),
        entry("20261225T210543Z_node3_pid12345_SKYWALKR.complete.APP", "2026-12-25T21:05:43Z", 3,
              "SKYWALKER", "Luke Sk\u00e9walker", 1, "complete"),
        full_disk,
    };
    std::istringstream lines(run.out);
    std::string line;
    std::size_t count = 0;
    while (std::getline(lines, line)) {
        // Checked before the index is used: an eleventh line leaves the test here instead of
        // reading past the end of expected. Too few lines are caught by the count after the loop.
        ASSERT_LT(count, expected.size()) << "an extra line: " << line;
        EXPECT_EQ(json::parse(line), expected[count]) << line;
        // The escape byte is written as JSON's \u001b, never raw.
        EXPECT_EQ(line.find('\x1b'), std::string::npos) << line;
        ++count;
    }
    EXPECT_EQ(count, expected.size());
}

TEST(StoreListing, EveryEndingAsATableForTheReadersTerminal) {
    WorkFolder folder;
    make_store_of_every_ending(fs::path(folder.path()) / "store");
    // Text columns are padded to their widest cell plus two spaces. The handle column is 12 wide
    // because the escape byte is shown as the four characters \x1b, and the real name column is 14
    // because é takes one cell, though two bytes in UTF-8.
    const std::string table =
        "received              node  handle        real name       role                 ended  "
        "       seen\n"
        "2026-12-23T23:59:59Z     7  Killed        K               1 courier            killed "
        "       no\n"
        "2026-12-24T08:00:00Z     1  Breaker       B2              2 artist             complete"
        "      no\n"
        "2026-12-24T08:00:00Z     1  -             -               -                    break  "
        "       no\n"
        "2026-12-24T09:00:00Z     2  Picky         P. Icky         -                    "
        "refused-role  no\n"
        "2026-12-24T10:00:00Z     0  GONE\\x1b[31m  Gone Girl       3 anarchist          hang-up"
        "       no\n"
        "2026-12-24T11:00:00Z     4  Sleepy        Z               2 artist             idle   "
        "       no\n"
        "2026-12-24T12:00:00Z     4  Late          L8              4 distribution site  time-up"
        "       no\n"
        "2026-12-24T13:00:00Z     5  -             -               -                    "
        "terminated    no\n"
        "2026-12-25T21:05:43Z     3  SKYWALKER     Luke Sk\u00e9walker  1 courier            "
        "complete      no\n"
        "2026-12-26T00:00:00Z     1  Full          Fu Ll           -                    "
        "error-61      no\n";
    const ViewRun run = run_view(folder, {"--list", "store"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, table);
    EXPECT_EQ(run.err, kPassedOver);

    // A locale of another character set gets the closest ASCII letter for a glyph.
    const ViewRun ascii = run_view(folder, {"--list", "store"}, "C");
    // The spaces around the name are part of the check: with e for é it is still 14 characters, so
    // the next column must not move.
    EXPECT_NE(ascii.out.find("  Luke Skewalker  1 courier  "), std::string::npos) << ascii.out;
}

// Where a store would leave nothing to read without its owner's rights: a folder and files the
// program may read but not change. Root reads everything, so it reads as another user here.
TEST(StoreListing, AStoreItMayOnlyReadIsListedAndLeftAsItWas) {
    WorkFolder folder;
    const fs::path store = fs::path(folder.path()) / "store";
    make_store_of_every_ending(store);
    fs::remove(store / "new" / "20261224T150000Z_node1_pid10_FOLDER.complete.APP");
    std::vector<std::string> as_reader;
    // As root, the files are given to uid 65534 and setpriv starts the program under that uid, so
    // the owner bits set below are the ones that apply to it.
    if (::geteuid() == 0) {
        as_reader = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
        for (const auto& entry : fs::recursive_directory_iterator(folder.path()))
            ASSERT_EQ(::chown(entry.path().c_str(), 65534, 65534), 0) << entry.path();
        ASSERT_EQ(::chown(folder.path().c_str(), 65534, 65534), 0);
    }
    // This call replaces the whole mode, so group and others lose all rights. A folder needs read
    // to list its names and execute to reach what is under them; without write, no entry can be
    // made, renamed or removed.
    for (const auto& entry : fs::recursive_directory_iterator(store)) {
        fs::permissions(entry.path(), entry.is_directory()
                                          ? fs::perms::owner_read | fs::perms::owner_exec
                                          : fs::perms::owner_read);
    }
    fs::permissions(store, fs::perms::owner_read | fs::perms::owner_exec);
    // Writable again afterwards, so the folder can go whatever the test found.
    struct Writable {
        fs::path store;
        // Runs also when an ASSERT leaves the test early, and before folder is destroyed, because
        // writable is declared after it. The error_code overloads keep a failed permission change
        // from throwing out of the destructor.
        ~Writable() {
            std::error_code ignored;
            fs::permissions(store, fs::perms::owner_all, fs::perm_options::add, ignored);
            for (const auto& entry : fs::recursive_directory_iterator(store, ignored))
                fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        }
    } writable{store};
    // Taken after the modes were changed and compared before writable restores them, so the test's
    // own changes stay out of the comparison.
    const auto before = snapshot(folder.path());
    const ViewRun run = run_view(folder, {"--list", "--json", "store"}, "C.UTF-8", as_reader);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 10) << run.out;
    // Only the last count is compared, since kPassedOver also names the folder that was removed
    // above.
    EXPECT_NE(run.err.find("still being written: 1\n"), std::string::npos) << run.err;
    EXPECT_EQ(snapshot(folder.path()), before);
}

}  // namespace
}  // namespace terminal_test
