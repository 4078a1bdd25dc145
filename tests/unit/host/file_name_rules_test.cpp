/*
 * Checks normalise_file_name through its results: an accepted name yields an upper-case form on
 * drive C: and a path for the host, while a refused one raises an error number. A fake file system
 * supplies the current directory, so a test decides what a relative name is joined to and whether
 * that directory can be read. Two tables hold accepted names and names refused with 64; the
 * remaining tests vary the drive and the current directory.
 */
#include "host/file_name_rules.hpp"

#include "fake_file_system.hpp"

#include <gtest/gtest.h>

namespace host {
namespace {

using testing::error_of;
using testing::error_raised_by;
using testing::FakeFileSystem;

// Builds names of an exact length for the limit cases; zero times gives an empty string.
std::string repeat(std::string_view part, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i)
        out += part;
    return out;
}

struct Accepted {
    std::string name;
    std::string normalised;
    std::string host_path;
};

TEST(FileNameRules, NormaliseAcceptedNames) {
    const std::vector<Accepted> cases{
        {"ALD.APP", "C:/HOME/MEMBER/ALD.APP", "ALD.APP"},
        {"ald.app", "C:/HOME/MEMBER/ALD.APP", "ald.app"},
        {"c:Ald.App", "C:/HOME/MEMBER/ALD.APP", "Ald.App"},
        {"sub\\ald.app", "C:/HOME/MEMBER/SUB\\ALD.APP", "sub/ald.app"},
        {"C:\\Tmp\\x.txt", "C:\\TMP\\X.TXT", "/Tmp/x.txt"},
        {"/tmp/a", "C:/TMP/A", "/tmp/a"},
        {"\\", "C:\\", "/"},
        // A ninth character starts the extension, in every component.
        {"abcdefghij", "C:/HOME/MEMBER/ABCDEFGH.IJ", "abcdefgh.ij"},
        {"longdirectory/x", "C:/HOME/MEMBER/LONGDIRE.CTORY/X", "longdire.ctory/x"},
        {"abcdefgh.an-extension-of-any-length",
         "C:/HOME/MEMBER/ABCDEFGH.AN-EXTENSION-OF-ANY-LENGTH",
         "abcdefgh.an-extension-of-any-length"},
        {".profile", "C:/HOME/MEMBER/.PROFILE", ".profile"},
        {"a b.c", "C:/HOME/MEMBER/A B.C", "a b.c"},
        {"./x/../ALD.APP", "C:/HOME/MEMBER/ALD.APP", "ALD.APP"},
        {"../ALD.APP", "C:/HOME/ALD.APP", "../ALD.APP"},
        {"../../x", "C:/X", "../../x"},
        {"\\a\\b\\..\\c", "C:\\A\\C", "/a/c"},
        // Wildcards are refused only in the last component.
        {"dir*/x", "C:/HOME/MEMBER/DIR*/X", "dir*/x"},
        // The limit: "C:", a separator and the typed part; 129 characters are allowed.
        {repeat("a\\", 62) + "bc", "C:/HOME/MEMBER/" + repeat("A\\", 62) + "BC",
         repeat("a/", 62) + "bc"},
        {"\\" + repeat("a\\", 62) + "bc", "C:\\" + repeat("A\\", 62) + "BC",
         "/" + repeat("a/", 62) + "bc"},
    };
    for (const auto& c : cases) {
        FakeFileSystem files;
        FileName result;
        EXPECT_EQ(error_raised_by([&] { result = normalise_file_name(c.name, files); }), 0)
            << c.name;
        EXPECT_EQ(result.normalised, c.normalised) << c.name;
        EXPECT_EQ(result.host_path, c.host_path) << c.name;
    }
}

TEST(FileNameRules, RefuseBrokenNames) {
    // From /home/member two steps up reach the root, so ../../x is accepted in the table above and
    // ../../../x is refused here.
    const std::vector<std::string> cases{
        "abcdefghi.x",  // the ninth character has put the component's one dot in already
        "a.b.c",
        "...",
        "..x",
        "x\\...\\y",
        "../../../x",  // above the root of /home/member
        "\\..\\x",
        "*.app",
        "ald.ap?",
        std::string{"a\x01", 2},
        "a\x7F",
        "a\x80",
        "a\xFF",
        "a\"",
        "a+",
        "a,",
        "ab:c",
        "a;",
        "a<",
        "a=",
        "a>",
        "a[",
        "a]",
        "a|",
        repeat("a\\", 63) + "b",           // 130 characters with "C:\"
        "\\" + repeat("a\\", 62) + "bcd",  // 130 characters with "C:"
    };
    for (const auto& name : cases) {
        FakeFileSystem files;
        EXPECT_EQ(error_raised_by([&] { normalise_file_name(name, files); }), 64) << name;
    }
}

TEST(FileNameRules, OnlyDriveCStandsForTheCurrentFileSystem) {
    FakeFileSystem files;
    EXPECT_EQ(error_raised_by([&] { normalise_file_name("D:ALD.APP", files); }), 68);
    EXPECT_EQ(error_raised_by([&] { normalise_file_name("d:\\x", files); }), 68);
}

TEST(FileNameRules, CurrentDirectoryThatCannotBeReadRefusesOnlyRelativeNames) {
    struct Case {
        const char* what;
        platform::FileFailure failure;
        int error;
    };
    for (const Case& c : {Case{"removed", platform::FileFailure::path_not_found, 76},
                          Case{"out of reach", platform::FileFailure::no_such_device, 68}}) {
        FakeFileSystem files;
        // Both cases carry ENOENT, so the expected 76 and 68 must follow from the kind of failure
        // and not from the system's error, which is passed on in the detail.
        files.directory = {{}, c.failure, ENOENT};
        const auto error = error_of([&] { normalise_file_name("ald.app", files); });
        ASSERT_TRUE(error) << c.what;
        EXPECT_EQ(error->number, c.error) << c.what;
        ASSERT_TRUE(error->detail) << c.what;
        EXPECT_EQ(error->detail->file, "ald.app") << c.what;
        EXPECT_EQ(error->detail->system_error, ENOENT) << c.what;
        // A rooted name is resolved without the current directory, so the same failing fake still
        // gives a result.
        EXPECT_EQ(normalise_file_name("\\x", files).host_path, "/x") << c.what;
    }
}

TEST(FileNameRules, CurrentDirectoryNeitherCountsNorBreaksTheRules) {
    FakeFileSystem files;
    // Each repeated part has 22 bytes, among them signs and non-ASCII bytes that a typed name may
    // not have, which makes the path 445 bytes long. The typed name still counts as 10 characters
    // against the limit of 129: "C:", a separator and the 7 of ALD.APP.
    files.directory.path = "/srv/" + repeat("very long+odd;name:\xC3\xA9/", 20);
    const FileName name = normalise_file_name("ALD.APP", files);
    EXPECT_EQ(name.host_path, "ALD.APP");
    EXPECT_TRUE(name.normalised.ends_with("/ALD.APP")) << name.normalised;
    EXPECT_GT(name.normalised.size(), 129u);
}

}  // namespace
}  // namespace host
