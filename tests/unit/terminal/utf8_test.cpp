#include "terminal/utf8.hpp"

#include <gtest/gtest.h>

#include <string>

namespace terminal::utf8 {
namespace {

TEST(Utf8, DecodesOneCharacterAndRefusesWhatIsNotWellFormed) {
    struct Case {
        std::string bytes;
        Form form;
        std::size_t length;
        char32_t code_point;
    };
    const Case cases[] = {
        {"A", Form::complete, 1, U'A'},
        {"\xc2\x80", Form::complete, 2, 0x80},
        {"\xdf\xbf", Form::complete, 2, 0x7FF},
        {"\xe0\xa0\x80", Form::complete, 3, 0x800},
        {"\xed\x9f\xbf", Form::complete, 3, 0xD7FF},  // the last before the surrogates
        {"\xee\x80\x80", Form::complete, 3, 0xE000},
        {"\xef\xbf\xbf", Form::complete, 3, 0xFFFF},
        {"\xf0\x90\x80\x80", Form::complete, 4, 0x10000},
        {"\xf4\x8f\xbf\xbfx", Form::complete, 4, 0x10FFFF},
        {"\xc3\xa9\xc3", Form::complete, 2, 0xE9},  // only the first character counts
        // Overlong forms.
        {"\xc0\x80", Form::invalid, 1, 0},
        {"\xc1\xbf", Form::invalid, 1, 0},
        {"\xe0\x9f\xbf", Form::invalid, 1, 0},
        {"\xf0\x8f\xbf\xbf", Form::invalid, 1, 0},
        // Surrogates, and past U+10FFFF.
        {"\xed\xa0\x80", Form::invalid, 1, 0},
        {"\xed\xbf\xbf", Form::invalid, 1, 0},
        {"\xf4\x90\x80\x80", Form::invalid, 1, 0},
        {"\xf5\x80\x80\x80", Form::invalid, 1, 0},
        {"\xff", Form::invalid, 1, 0},
        {"\x80", Form::invalid, 1, 0},  // a continuation byte with no lead
        // Broken off: the bytes before the one that does not fit are dropped, that one stays.
        {"\xc3(", Form::invalid, 1, 0},
        {"\xe2\x96(", Form::invalid, 2, 0},
        {"\xf0\x9f\x98\xc3", Form::invalid, 3, 0},
        // Cut short: a valid beginning.
        {"\xc3", Form::incomplete, 1, 0},
        {"\xe0", Form::incomplete, 1, 0},
        {"\xe2\x96", Form::incomplete, 2, 0},
        {"\xf4\x8f\xbf", Form::incomplete, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        const Character got = decode_one(c.bytes);
        EXPECT_EQ(got.form, c.form);
        EXPECT_EQ(got.length, c.length);
        if (c.form == Form::complete) {
            EXPECT_EQ(got.code_point, c.code_point);
        }
    }
}

TEST(Utf8, JudgesAWholeRun) {
    struct Case {
        std::string bytes;
        Form form;
    };
    const Case cases[] = {
        {"", Form::complete},
        {"plain", Form::complete},
        {"a\xc3\xa9\xe2\x96\x88\xf0\x9f\x98\x80z", Form::complete},
        {"ab\xe2\x96", Form::incomplete},
        {"\xe2\x96"
         "a",
         Form::invalid},
        {"\xc3\xa9\xed\xa0\x80", Form::invalid},
        {"\xcd\xbb\xba", Form::invalid},  // code page 437 art: a double line and corners
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        EXPECT_EQ(form_of(c.bytes), c.form);
    }
}

}  // namespace
}  // namespace terminal::utf8
