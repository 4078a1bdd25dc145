/*
 * Checks how settings text becomes a Settings value, and which single error line a malformed text
 * gives. The SettingsFile tests go through a real file and load_settings, while the SettingsText
 * tests hand a string and a file name to load_settings_from_text. Errors arrive as SettingsError,
 * and their whole text is compared, so rewording a message in the parser means changing it here
 * too. The last test compares the parser's table of keys with the tables in the documents.
 */
#include "questionnaire/settings.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

namespace questionnaire {
namespace {

// Gives each test its own path, which load fills and TearDown removes. A test can also use path_
// directly, to name a file that is absent or to put something other than a file there.
class SettingsFile : public ::testing::Test {
  protected:
    // Removing a path that was never created is no error, so tests that write nothing need no
    // special care. An empty folder is removed as well.
    void TearDown() override { std::filesystem::remove(path_); }

    // Writes the text over whatever an earlier call left, so one test can load several files in
    // turn.
    Settings load(const std::string& text) {
        // The stream is a temporary that is destroyed at the end of this statement, which flushes
        // and closes the file before load_settings opens it.
        std::ofstream(path_) << text;
        return load_settings(path_);
    }

    // The one line a malformed file gives.
    std::string problem(const std::string& text) {
        try {
            load(text);
        } catch (const SettingsError& error) {
            return error.what();
        }
        // Reached when the text was accepted; the caller's comparison with an expected message
        // then fails and shows these words.
        return "no error";
    }

    // One file per test: ctest runs them side by side.
    std::string path_ = ::testing::TempDir() + "aldoran-settings-" +
                        ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".ini";
};

TEST_F(SettingsFile, MissingMeansTheDefaults) {
    const Settings s = load_settings(path_ + ".missing");
    EXPECT_EQ(s.account, "ALDORAN");
    EXPECT_EQ(s.password, "BRAMBLE");
    // Numbers are held as ten bare digits, and dial_up_form adds the dots: 7145550138 becomes
    // 714.555.0138.
    EXPECT_EQ(dial_up_form(s.velvet_static_number), "313.555.0162");
    EXPECT_EQ(dial_up_form(s.copper_catacomb_number), "714.555.0138");
    EXPECT_EQ(s.charset, Charset::automatic);
}

TEST_F(SettingsFile, ValuesReplaceTheDefaultsWhereGiven) {
    // Section names, keys and the charset value are given in mixed case on purpose, since case
    // must not matter for them. The brackets, blank and hyphen in (212) 555-0199 are dropped,
    // leaving 2125550199.
    const Settings s = load(
        "; comment\n[boards]\nvelvet_static = (212) 555-0199\n\n[UPLOAD]\nPassword = LETMEIN\n"
        "[display]\ncharset = CP437\n");
    EXPECT_EQ(s.velvet_static_number, "2125550199");
    // The file gives neither this number nor the account, so both keep their defaults even though
    // their sections appear.
    EXPECT_EQ(s.copper_catacomb_number, "7145550138");
    EXPECT_EQ(s.account, "ALDORAN");
    EXPECT_EQ(s.password, "LETMEIN");
    EXPECT_EQ(s.charset, Charset::code_page);
}

TEST_F(SettingsFile, AMalformedFileNamesTheLineAndTheProblem) {
    const std::string at = path_ + ", line ";
    struct Case {
        const char* text;
        std::string message;
    };
    for (const Case& c : {
             Case{"[boards]\nvelvet_static = 555-0199\n",
                  at + "2: velvet_static must be a dial-up number of 10 digits, such as "
                       "313.555.0162"},
             Case{"[boards]\ncopper_catacomb = 714.555.013x\n",
                  at + "2: copper_catacomb must be a dial-up number of 10 digits, such as "
                       "313.555.0162"},
             Case{"[upload]\naccount = two words\n",
                  at + "2: account must be 1 to 24 printable characters without blanks"},
             Case{"[upload]\npassword =\n",
                  at + "2: password must be 1 to 24 printable characters without blanks"},
             Case{"[display]\ncharset = ebcdic\n", at + "2: charset must be auto, cp437 or utf-8"},
             Case{"[boards]\nvelvet = 3135550162\n", at + "2: unknown setting velvet in [boards]"},
             Case{"[board]\nvelvet_static = 3135550162\n", at + "2: unknown section [board]"},
             Case{"[upload]\naccount = A\naccount = B\n",
                  at + "3: account is set twice in [upload]"},
             Case{"[upload]\njust words\naccount = two words\n",
                  at + "2: not a setting (name = value) or a [section]"},
         }) {
        EXPECT_EQ(problem(c.text), c.message) << c.text;
    }
}

TEST_F(SettingsFile, DoorSettings) {
    const Settings defaults = load("");
    EXPECT_TRUE(defaults.telnet);
    // Unset is distinct from 0 here: without the key the optional is empty, while idle_seconds = 0
    // below gives an optional that holds 0.
    EXPECT_FALSE(defaults.idle_seconds.has_value());

    const Settings s = load("[Door]\ntelnet = NO\nidle_seconds = 0\n");
    EXPECT_FALSE(s.telnet);
    EXPECT_EQ(s.idle_seconds, 0);
    EXPECT_EQ(load("[door]\nidle_seconds = 86400\n").idle_seconds, 86400);

    const std::string at = path_ + ", line 2: ";
    const std::string idle = at + "idle_seconds must be a whole number of seconds from 0 to 86400";
    // The values -1 and 86401 lie just outside the range whose ends, 0 and 86400, are accepted
    // above. A unit after the digits or an empty value gives the same message.
    for (const char* text : {"[door]\nidle_seconds = -1\n", "[door]\nidle_seconds = 86401\n",
                             "[door]\nidle_seconds = 10s\n", "[door]\nidle_seconds =\n"}) {
        EXPECT_EQ(problem(text), idle) << text;
    }
    EXPECT_EQ(problem("[door]\ntelnet = maybe\n"), at + "telnet must be yes or no");
    EXPECT_EQ(problem("[door]\nlines = 3\n"), at + "unknown setting lines in [door]");
}

TEST_F(SettingsFile, StoreFolder) {
    EXPECT_FALSE(load("").applications_folder.has_value());
    EXPECT_EQ(load("[applications]\nfolder = /srv/bbs/applications\n").applications_folder,
              "/srv/bbs/applications");
    // A key with nothing after the equals sign is an error, not another way to leave it unset;
    // deliver below follows the same rule.
    EXPECT_EQ(problem("[applications]\nfolder =\n"), path_ + ", line 2: folder must name a folder");
    EXPECT_FALSE(load("").deliver.has_value());
    EXPECT_EQ(load("[applications]\ndeliver = mail -s \"Aldoran application\" group@example.org\n")
                  .deliver,
              "mail -s \"Aldoran application\" group@example.org");
    EXPECT_EQ(problem("[applications]\ndeliver =\n"),
              path_ + ", line 2: deliver must be a command");
}

TEST_F(SettingsFile, AFileThatCannotBeReadIsRefused) {
    // With a folder at path_, the stream in load cannot open it and writes nothing, without
    // throwing, so it is load_settings that meets the folder and reports it.
    std::filesystem::create_directory(path_);
    EXPECT_EQ(problem(""), path_ + ": cannot be read: Is a directory");
}

// Lines longer than the parser's buffer are read whole or refused; never split into lines of
// their own, which would shift the line numbers and could read the end of a comment as a setting.
TEST(SettingsText, LongLinesAreReadWholeOrRefused) {
    using namespace std::string_literals;
    // Well over the 198 characters that a line may hold apart from its comment.
    const std::string x(300, 'x');
    struct Case {
        std::string text;
        std::string account;  // or the error
    };
    // What counts towards the limit is the line without its comment or the blanks around it. In
    // "ME ; xxx" the semicolon follows a blank and starts a comment, so the account is ME; in
    // "A;xxx" it does not, so the whole value counts and the line is refused.
    for (const Case& c : {
             Case{"; " + x + "\n[upload]\naccount = ME\n", "ME"},
             Case{"[upload]\n# " + x + " account = EVIL\naccount = ME\n", "ME"},
             Case{"[upload]\n   ; " + x + "\r\naccount = ME\n", "ME"},
             Case{"\xEF\xBB\xBF; " + x + "\n[upload]\naccount = ME", "ME"},
             Case{"[upload]\n" + std::string(300, ' ') + "\naccount = ME\n", "ME"},
             Case{"[upload]\naccount = ME ; " + x + "\n", "ME"},
             Case{"[upload] ; " + x + "\naccount = ME" + std::string(300, ' ') + "\n", "ME"},
             Case{"[upload]\naccount = " + x + "\n",
                  "aldoran.ini, line 2: longer than 198 characters (not counting a comment)"},
             Case{"[upload]\naccount = A;" + x + "\n",
                  "aldoran.ini, line 2: longer than 198 characters (not counting a comment)"},
             // Errors after a long line name the file's own line.
             Case{"; " + x + "\n; " + x + "\n[upload]\njust words\n",
                  "aldoran.ini, line 4: not a setting (name = value) or a [section]"},
             Case{"; " + x + "\n[upload]\naccount = two words\n",
                  "aldoran.ini, line 3: account must be 1 to 24 printable characters without "
                  "blanks"},
             // The parser's first error comes before a line it was not given.
             Case{"[upload]\njust words\naccount = " + x + "\n",
                  "aldoran.ini, line 2: not a setting (name = value) or a [section]"},
         }) {
        SCOPED_TRACE(c.text.substr(0, 40));
        try {
            // The account field holds either the expected account or the expected error. An
            // unexpected success or failure therefore shows up as a mismatch in one of the two
            // comparisons.
            EXPECT_EQ(load_settings_from_text(c.text, "aldoran.ini").account, c.account);
        } catch (const SettingsError& error) {
            EXPECT_EQ(error.what(), c.account);
        }
    }
}

TEST(SettingsText, BytesOfTheFileAreShownEscapedInErrors) {
    using namespace std::string_literals;
    struct Case {
        std::string text;
        std::string message;
    };
    // Escapes are written as \x and two hex digits, and names appear in lower case, so the J of
    // the first case comes out as j. The literal after \x9b is split because the compiler would
    // otherwise read the digits 31 as part of the hex escape. The s suffix on the last text keeps
    // its length, which a plain literal would lose at the NUL.
    for (const Case& c : {
             Case{"[boards]\nve\x1b[2Jlvet = 1\n",
                  "aldoran.ini, line 2: unknown setting ve\\x1b[2jlvet in [boards]"},
             Case{"[\x9b"
                  "31m\xc3\xa9]\nx = 1\n",
                  "aldoran.ini, line 2: unknown section [\\x9b31m\\xc3\\xa9]"},
             Case{"[upload]\na\x07 = 1\na\x07 = 2\n",
                  "aldoran.ini, line 2: unknown setting a\\x07 in [upload]"},
             Case{"[upload]\naccount = A\0B\n"s, "aldoran.ini, line 2: holds a NUL byte"},
         }) {
        SCOPED_TRACE(c.message);
        try {
            load_settings_from_text(c.text, "aldoran.ini");
            // Gets here only if nothing was thrown, which would otherwise pass unnoticed.
            ADD_FAILURE() << "accepted";
        } catch (const SettingsError& error) {
            EXPECT_EQ(error.what(), c.message);
        }
    }
}

using DocumentedKey = std::tuple<std::string, std::string, std::string>;  // section, key, default

// The rows of a document that match `row`, whose groups are the section, the key and the
// default; backticks are markup, not part of the default.
std::vector<DocumentedKey> documented_keys(const std::string& document, const std::regex& row) {
    // A document that cannot be opened gives no rows, so it shows up in the test below as an empty
    // list rather than as an error of its own.
    std::ifstream file(std::string(ALDORAN_SOURCE_DIR) + "/" + document);
    std::vector<DocumentedKey> keys;
    for (std::string line; std::getline(file, line);) {
        std::smatch match;
        // The whole line has to match, so headings, rules and prose are skipped. A row whose
        // layout drifts from the pattern is skipped too, and is then missing from the result.
        if (!std::regex_match(line, match, row)) continue;
        std::string shown = match[3];
        std::erase(shown, '`');
        keys.emplace_back(match[1], match[2], shown);
    }
    return keys;
}

// The README's and the manual page's tables list exactly the keys the parser knows, in the
// table's order and with its defaults.
TEST(SettingKeys, AreTheOnesTheDocumentsList) {
    std::vector<DocumentedKey> table;
    for (const SettingKey& key : setting_keys()) {
        // A key without a default is documented by what leaving it unset means, so that text
        // stands in the default's place.
        table.emplace_back(key.section, key.name,
                           key.default_value.empty() ? key.unset_means : key.default_value);
    }
    // The third group must end in something other than a blank or a bar, which leaves out the
    // padding before the closing bar of the column.
    EXPECT_EQ(documented_keys("README.md",
                              std::regex(R"(\s*\| `\[(\w+)\]` \| `(\w+)` \| ([^|]*[^ |]) \|.*)")),
              table);
    // Here a row starts with a tab and the default runs to the end of the line.
    EXPECT_EQ(
        documented_keys("docs/aldoran.1.scd", std::regex(R"(\t\*\[(\w+)\]\* \*(\w+)\* = (.*))")),
        table);
}

}  // namespace
}  // namespace questionnaire
