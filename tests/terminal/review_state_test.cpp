// The group's review state through the real binary: what a mail reader leaves in cur/ is listed
// with its seen mark, the filters and the count, and --seen files applications as read the
// Maildir way without touching their bytes.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "tests/terminal/group_view_fixture.hpp"

namespace terminal_test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const std::string kA = "20261201T000000Z_node1_pid1_ANN.complete.APP";
const std::string kB = "20261202T000000Z_node1_pid2_BOB.break.APP";
const std::string kC = "20261203T000000Z_node1_pid3_CAT.complete.APP";
const std::string kD = "20261204T000000Z_node1_pid4_DAN.complete.APP";
const std::string kE = "20261205T000000Z_node1_pid5_EVE.hang-up.APP";

std::string application(const std::string& handle) {
    return crlf_lines(general(handle, "R " + handle));
}

// As a mail reader leaves a store: one left in new/, one read (S), one read and flagged (FS),
// one moved on quitting unread (no flags), one moved by a tool that adds no info.
void make_reviewed_store(const fs::path& store) {
    put(store / "new" / kA, application("Ann"));
    put(store / "cur" / (kB + ":2,S"), application("Bob"));
    put(store / "cur" / (kC + ":2,FS"), application("Cat"));
    put(store / "cur" / (kD + ":2,"), application("Dan"));
    put(store / "cur" / kE, application("Eve"));
    put(store / "cur" / "notes.txt:2,S", "not an application\n");
}

std::vector<json> json_lines(const std::string& out) {
    std::vector<json> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        lines.push_back(json::parse(line));
    return lines;
}

std::vector<std::string> handles_of(const std::vector<json>& lines) {
    std::vector<std::string> handles;
    for (const json& line : lines)
        handles.push_back(line["handle"]);
    return handles;
}

TEST(ReviewState, CurIsListedWithItsSeenMarksFiltersAndOneCountLine) {
    WorkFolder folder;
    make_reviewed_store(fs::path(folder.path()) / "store");
    const std::string counts =
        "aldoran: passed over store/cur/notes.txt:2,S: not the name of a filed application\n"
        "aldoran: applications: 5, unseen: 3, complete: 3, still being written: 0\n";

    // The store's cur/ (or new/) given for the store, as a mail reader names its folders.
    const ViewRun all = run_view(folder, {"--list", "--json", "store/cur"});
    EXPECT_EQ(all.status, 0) << all.err;
    EXPECT_EQ(all.err, counts);
    const std::vector<json> lines = json_lines(all.out);
    ASSERT_EQ(lines.size(), 5u) << all.out;
    const std::vector<std::pair<std::string, bool>> expected = {{"store/new/" + kA, false},
                                                                {"store/cur/" + kB + ":2,S", true},
                                                                {"store/cur/" + kC + ":2,FS", true},
                                                                {"store/cur/" + kD + ":2,", false},
                                                                {"store/cur/" + kE, false}};
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i]["path"], expected[i].first);
        EXPECT_EQ(lines[i]["seen"], expected[i].second) << expected[i].first;
        EXPECT_EQ(
            "store/" + std::string(i == 0 ? "new/" : "cur/") + lines[i]["file"].get<std::string>(),
            expected[i].first);
        paths.push_back(lines[i]["path"]);
    }

    const struct {
        std::vector<std::string> options;
        std::vector<std::string> handles;
    } filters[] = {
        {{"--unseen"}, {"Ann", "Dan", "Eve"}},
        {{"--complete"}, {"Ann", "Cat", "Dan"}},
        {{"--unseen", "--complete"}, {"Ann", "Dan"}},
    };
    for (const auto& filter : filters) {
        std::vector<std::string> arguments = {"--list", "--json", "store/new/"};
        arguments.insert(arguments.end(), filter.options.begin(), filter.options.end());
        const ViewRun run = run_view(folder, arguments);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(handles_of(json_lines(run.out)), filter.handles) << filter.options[0];
        // The count is the store's, whatever the listing shows.
        EXPECT_EQ(run.err, counts);
    }

    const ViewRun table = run_view(folder, {"--list", "--unseen", "store"});
    EXPECT_EQ(table.out,
              "received              node  handle  real name  role  ended     seen\n"
              "2026-12-01T00:00:00Z     1  Ann     R Ann      -     complete  no\n"
              "2026-12-04T00:00:00Z     1  Dan     R Dan      -     complete  no\n"
              "2026-12-05T00:00:00Z     1  Eve     R Eve      -     hang-up   no\n");

    // Every path the listing gives is one --show takes as it is, several at once.
    std::vector<std::string> show = {"--show"};
    show.insert(show.end(), paths.begin(), paths.end());
    const ViewRun shown = run_view(folder, show);
    EXPECT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(shown.err, "");
    for (const std::string& received :
         {std::string("\nReceived: 2026-12-01T00:00:00Z"),
          "\n\nFile: " + kB + ":2,S\nReceived: 2026-12-02",
          "\n\nFile: " + kE +
              "\nReceived: 2026-12-05T00:00:00Z, node 1, process 5; ended: "
              "hang-up\n"}) {
        EXPECT_NE(shown.out.find(received), std::string::npos) << received << "\n" << shown.out;
    }
}

// With both streams in one file, as a cron job's mail has them, the listing ends with its
// count line: the lines for the reader come after what standard output holds.
TEST(ReviewState, TheCountLineComesAfterTheListingInOneFile) {
    WorkFolder folder;
    make_reviewed_store(fs::path(folder.path()) / "store");
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--list", "--json", "store"}, {"--list", "store"}}) {
        SCOPED_TRACE(arguments[1]);
        const ViewRun run =
            run_view(folder, arguments, "C.UTF-8", {"/bin/sh", "-c", "exec \"$@\" 2>&1", "sh"});
        EXPECT_EQ(run.status, 0) << run.out;
        EXPECT_TRUE(run.out.ends_with(
            "aldoran: applications: 5, unseen: 3, complete: 3, still being written: 0\n"))
            << run.out;
        // Every line for the reader after every line of the listing.
        std::istringstream lines(run.out);
        bool told = false;
        for (std::string line; std::getline(lines, line);) {
            if (line.starts_with("aldoran: "))
                told = true;
            else
                EXPECT_FALSE(told) << "a listing line after the reader's lines:\n" << run.out;
        }
    }
}

TEST(ReviewState, SeenMovesToCurWithTheFlagAndNeverReplacesOrTouchesBytes) {
    WorkFolder folder;
    const fs::path store = fs::path(folder.path()) / "store";
    make_reviewed_store(store);
    const std::string kF = "20261206T000000Z_node1_pid6_FAY.complete.APP";
    const std::string kG = "20261207T000000Z_node1_pid7_GUS.complete.APP";
    put(store / "cur" / (kF + ":2,T"), application("Fay"));
    put(store / "new" / kG, application("Gus"));
    put(store / "cur" / (kG + ":2,S"), application("Gus, read before"));
    const ViewRun run =
        run_view(folder, {"--seen", "store/new/" + kA, "store/cur/" + kC + ":2,FS",
                          "store/cur/" + kD + ":2,", "store/cur/" + kF + ":2,T", "store/new/" + kG,
                          "store/new/gone.complete.APP", "store/cur/" + kE});
    EXPECT_EQ(run.status, 66);
    // Each one's path now, for --show; the flags stay in ASCII order.
    EXPECT_EQ(run.out, "store/cur/" + kA + ":2,S\n" + "store/cur/" + kC + ":2,FS\n" + "store/cur/" +
                           kD + ":2,S\n" + "store/cur/" + kF + ":2,ST\n" + "store/cur/" + kE +
                           ":2,S\n");
    EXPECT_EQ(run.err, "aldoran: store/new/" + kG + ": cannot be moved to store/cur/" + kG +
                           ":2,S: File exists\n"
                           "aldoran: store/new/gone.complete.APP: not the name of a filed "
                           "application\n");
    EXPECT_EQ(snapshot(store), (std::map<std::string, std::string>{
                                   {"new", "/"},
                                   {"cur", "/"},
                                   {"new/" + kG, application("Gus")},
                                   {"cur/" + kA + ":2,S", application("Ann")},
                                   {"cur/" + kB + ":2,S", application("Bob")},
                                   {"cur/" + kC + ":2,FS", application("Cat")},
                                   {"cur/" + kD + ":2,S", application("Dan")},
                                   {"cur/" + kE + ":2,S", application("Eve")},
                                   {"cur/" + kF + ":2,ST", application("Fay")},
                                   {"cur/" + kG + ":2,S", application("Gus, read before")},
                                   {"cur/notes.txt:2,S", "not an application\n"},
                               }));

    const ViewRun unseen = run_view(folder, {"--list", "--unseen", "store"});
    EXPECT_EQ(unseen.err,
              "aldoran: passed over store/cur/notes.txt:2,S: not the name of a filed "
              "application\n"
              "aldoran: applications: 8, unseen: 1, complete: 6, still being written: 0\n");
}

TEST(ReviewState, SeenRefusesWhatIsNoStoresApplicationAndMakesAMissingCur) {
    WorkFolder folder;
    const fs::path store = fs::path(folder.path()) / "store";
    put(store / "new" / kA, application("Ann"));
    put(store / kB, application("Bob"));
    fs::permissions(store, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    const struct {
        std::string path;
        int status;
        std::string err;
    } refused[] = {
        {"store/new/" + kB, 66, "aldoran: store/new/" + kB + ": No such file or directory\n"},
        {"store/" + kB, 66, "aldoran: store/" + kB + ": not in a store's new/ or cur/\n"},
        {"store/new/README", 66,
         "aldoran: store/new/README: not the name of a filed application\n"},
    };
    for (const auto& c : refused) {
        const ViewRun run = run_view(folder, {"--seen", c.path});
        EXPECT_EQ(run.status, c.status) << c.path;
        EXPECT_EQ(run.err, c.err) << c.path;
        EXPECT_EQ(run.out, "");
    }
    EXPECT_FALSE(fs::exists(store / "cur"));
    // A store of the user's own that no door has opened since it had cur/: made as the door
    // makes it, with the store's group read and search.
    const ViewRun run = run_view(folder, {"--seen", "store/new/" + kA});
    EXPECT_EQ(run.status, 0) << run.err;
    struct stat made {};
    ASSERT_EQ(::stat((store / "cur").c_str(), &made), 0);
    EXPECT_EQ(made.st_mode & 07777, 0750u);
    EXPECT_EQ(read_file((store / "cur" / (kA + ":2,S")).string()), application("Ann"));
}

}  // namespace
}  // namespace terminal_test
