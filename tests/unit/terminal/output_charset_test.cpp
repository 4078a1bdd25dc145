/*
 * Checks how output of unknown encoding is recognised as UTF-8 or code page 437 and handed on as
 * UTF-8. Each case passes its reads to to_utf8() in order, may then call settle(), and compares
 * the final choice and the joined output. The output is compared as a whole, because bytes held
 * back in one call may come out in a later one.
 */
#include "terminal/output_charset.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace terminal {
namespace {

using Choice = OutputCharset::Choice;

struct CharsetCase {
    const char* name;
    std::vector<std::string> reads;
    // Whether settle() is called after the last read, as on a pause. Where it is false, the reads
    // alone must bring the decision and release all the text.
    bool settle;
    Choice choice;
    std::string utf8;  // everything handed on
};

const CharsetCase kCases[] = {
    {"ASCII decides nothing",
     {"plain\r\n", "\x1b[1mtext"},
     true,
     Choice::undecided,
     "plain\r\n\x1b[1mtext"},
    {"well-formed UTF-8 split over reads",
     {"a\xE2\x95", "\x94", "b"},
     false,
     Choice::utf8,
     "a\xE2\x95\x94"
     "b"},
    {"a byte that breaks UTF-8 decides code page at once",
     {"\xC9\xCD\xCD"},
     false,
     Choice::code_page,
     "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x90"},
    {"a run that looks like UTF-8 as a whole is taken as UTF-8",
     {"\xCD\xBB "},
     false,
     Choice::utf8,
     "\xCD\xBB "},
    {"a run cut short by ASCII is code page",
     {"\xE2\x95 "},
     false,
     Choice::code_page,
     "\xCE\x93\xC3\xB2 "},
    {"overlong forms and surrogates are not UTF-8",
     {"\xC0\xAF", "\xED\xA0\x80"},
     false,
     Choice::code_page,
     "\xE2\x94\x94\xC2\xBB\xCF\x86\xC3\xA1\xC3\x87"},
    {"the decision holds for the rest",
     {"\xDB ", "\xC3\xA9"},
     false,
     Choice::code_page,
     "\xE2\x96\x88 \xE2\x94\x9C\xE2\x8C\x90"},
    {"a pause settles a complete run as UTF-8", {"\xC3\xA9"}, true, Choice::utf8, "\xC3\xA9"},
    {"a pause settles an incomplete run as code page",
     {"\xC3"},
     true,
     Choice::code_page,
     "\xE2\x94\x9C"},
    {"nothing is held before anything is decided", {"abc"}, false, Choice::undecided, "abc"},
};

TEST(OutputCharset, IsDecidedAtTheFirstNonAsciiRun) {
    for (const CharsetCase& c : kCases) {
        SCOPED_TRACE(c.name);
        OutputCharset charset;
        std::string out;
        for (const std::string& read : c.reads)
            out += charset.to_utf8(read);
        if (c.settle) out += charset.settle();
        EXPECT_EQ(charset.choice(), c.choice);
        EXPECT_EQ(out, c.utf8);
    }
}

TEST(OutputCharset, ALongWellFormedRunIsNotHeldBackToItsEnd) {
    OutputCharset charset;
    std::string run;
    // Makes 120 bytes with no ASCII to end the run; all must come back from the one call, without
    // settle().
    for (int i = 0; i < 40; ++i)
        run += "\xE2\x95\x90";
    EXPECT_EQ(charset.to_utf8(run), run);
    EXPECT_EQ(charset.choice(), Choice::utf8);
}

}  // namespace
}  // namespace terminal
