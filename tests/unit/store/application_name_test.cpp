/*
 * Checks how an application's file name is built from its parts and read back. An ApplicationName
 * becomes a name for writing, or a filed name that also carries how the run ended, and
 * parse_application_name has to return the same parts from either form. Names that do not fit the
 * form exactly must be turned down. A filed name may gain Maildir flags later, which
 * split_stored_name separates and name_with_flag writes back.
 */
#include "store/application_name.hpp"

#include <gtest/gtest.h>

namespace store {
namespace {

// 2026-12-25 21:05:43 UTC
constexpr std::int64_t kChristmasEvening = 1798232743;

TEST(ApplicationName, HandleIsReducedToEightLettersAndDigits) {
    struct Case {
        std::string_view answer;
        std::string_view reduced;
    };
    // Characters other than ASCII letters and digits are dropped, the rest is put in upper case
    // and cut at eight: "Sky Walker" loses its blank and its last letter and gives SKYWALKE.
    // Dropping slashes and dots keeps an answer from adding folders to the path. When nothing is
    // left, NONAME stands in, so the part is never empty.
    const Case cases[] = {
        {"Sky Walker", "SKYWALKE"},
        {"ze_r0/../c00l", "ZER0C00L"},
        {"", "NONAME"},
        {"!!! ,,, ...", "NONAME"},
        {"\x82t\x82", "T"},  // code page 437 letters are not ASCII
        {"a\x1b[2Jb", "A2JB"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(reduced_handle(c.answer), c.reduced) << c.answer;
}

TEST(ApplicationName, BothFormsReadBackAsWritten) {
    const ApplicationName name{kChristmasEvening, 3, 12345, "SKYWALKR", 0};
    EXPECT_EQ(writing_name(name), "20261225T210543Z_node3_pid12345_SKYWALKR.APP");
    EXPECT_EQ(filed_name(name, {RunEnding::complete, 0}),
              "20261225T210543Z_node3_pid12345_SKYWALKR.complete.APP");
    EXPECT_EQ(filed_name(name, {RunEnding::error, 61}),
              "20261225T210543Z_node3_pid12345_SKYWALKR.error-61.APP");

    const auto writing = parse_application_name(writing_name(name));
    ASSERT_TRUE(writing);
    EXPECT_EQ(writing->name, name);
    // A name still being written carries no ending, and that absence is what tells the two forms
    // apart after parsing.
    EXPECT_FALSE(writing->ended);

    // The last field is not 0 here, unlike above, so the round trip covers a name that carries
    // that number as well.
    const ApplicationName again{kChristmasEvening, 0, 7, "NONAME", 2};
    for (const RunEnding how : {RunEnding::complete, RunEnding::break_key, RunEnding::refused_role,
                                RunEnding::hang_up, RunEnding::idle, RunEnding::time_up,
                                RunEnding::terminated, RunEnding::error, RunEnding::killed}) {
        // Only the error ending is given a code, 255; the others use 0, which has to come back as
        // 0 although their names show no number.
        const Ended ended{how, how == RunEnding::error ? 255 : 0};
        const std::string filed = filed_name(again, ended);
        for (const char c : filed) {
            // A colon is not among the allowed characters, so the ":2," that mail readers append
            // cannot be confused with part of the filed name.
            const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                                 (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
            EXPECT_TRUE(allowed) << filed;
        }
        const auto parsed = parse_application_name(filed);
        ASSERT_TRUE(parsed) << filed;
        EXPECT_EQ(parsed->name, again);
        EXPECT_EQ(parsed->ended, ended);
    }
}

TEST(ApplicationName, ForeignNamesAreNotApplications) {
    // Several entries differ from a valid name in one detail, so each pins down one check of the
    // parser. An error ending needs a code, and that code may not be 0.
    for (const std::string_view name : {
             "ALD.APP",
             "notes.txt",
             "20261225T210543Z_node3_pid12345_SKYWALKR.txt",
             "20261325T210543Z_node3_pid12345_SKYWALKR.APP",  // month 13
             "20261225T210543Z_node-3_pid12345_SKYWALKR.APP",
             "20261225T210543Z_node3_pid12345_SKY_WALK.APP",
             "20261225T210543Z_node3_pid12345_SKYWALKER.APP",  // nine letters
             "20261225T210543Z_node3_pid12345_SKYWALKR.finished.APP",
             "20261225T210543Z_node3_pid12345_SKYWALKR.error.APP",
             "20261225T210543Z_node3_pid12345_SKYWALKR.error-0.APP",
             "20261225T210543Z_node3_pid12345_SKYWALKR.complete.x.APP",
             "20261225T210543Z_node3_pid12345_.APP",
         }) {
        EXPECT_FALSE(parse_application_name(name)) << name;
    }
}

TEST(ApplicationName, TimesAreIsoUtc) {
    EXPECT_EQ(iso_8601_utc(kChristmasEvening), "2026-12-25T21:05:43Z");
    EXPECT_EQ(iso_8601_utc(0), "1970-01-01T00:00:00Z");
}

// Maildir's info after a filed name, as mail readers leave it in cur/: the flags after ":2,",
// kept in ASCII order when one is added.
TEST(ApplicationName, MaildirFlagsAreReadAndAddedInOrder) {
    const std::string filed = "20261225T210543Z_node3_pid12345_SKYWALKR.complete.APP";
    // Adding S to RFP gives FPRS, so the flags already there are sorted too, not just the new one
    // put in place. A flag that is present is not doubled, and info that starts with ":1," is
    // replaced rather than kept.
    const struct {
        std::string name;
        std::string flags;
        bool seen;
        std::string with_seen;
    } cases[] = {
        {filed, "", false, filed + ":2,S"},
        {filed + ":2,", "", false, filed + ":2,S"},
        {filed + ":2,S", "S", true, filed + ":2,S"},
        {filed + ":2,FT", "FT", false, filed + ":2,FST"},
        {filed + ":2,RFP", "RFP", false, filed + ":2,FPRS"},
        // Info of another form carries no flags.
        {filed + ":1,S", "", false, filed + ":2,S"},
    };
    for (const auto& c : cases) {
        const StoredName stored = split_stored_name(c.name);
        EXPECT_EQ(stored.filed, filed) << c.name;
        EXPECT_EQ(stored.flags, c.flags) << c.name;
        EXPECT_EQ(stored.seen(), c.seen) << c.name;
        EXPECT_EQ(name_with_flag(stored, kSeenFlag), c.with_seen) << c.name;
    }
}

}  // namespace
}  // namespace store
