/*
 * Checks that locale_name_says_utf8 goes by the codeset in a locale name: the spellings UTF-8,
 * utf8 and utf_8 count, a modifier such as @latin after it does no harm, and a name without a
 * codeset gives false.
 */
#include "platform/locale.hpp"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(Locale, TheNameGivesTheCodeset) {
    struct Case {
        const char* name;
        bool utf8;
    };
    for (const Case& c :
         {Case{"en_US.UTF-8", true}, Case{"de_DE.utf8", true}, Case{"C.UTF-8", true},
          Case{"sr_RS.UTF-8@latin", true}, Case{"en_US.utf_8", true}, Case{"C", false},
          Case{"POSIX", false}, Case{"en_US", false}, Case{"de_DE.ISO-8859-1", false},
          Case{"ru_RU.KOI8-R", false}, Case{"", false}}) {
        EXPECT_EQ(locale_name_says_utf8(c.name), c.utf8) << c.name;
    }
}

}  // namespace
}  // namespace platform
