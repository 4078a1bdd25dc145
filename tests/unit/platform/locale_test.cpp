#include "platform/locale.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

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

// Locales this machine lacks are read from their names; LC_ALL, LC_CTYPE and LANG decide in
// that order.
TEST(Locale, TheUsersLocaleEvenWhenItIsNotInstalled) {
    struct Case {
        const char* lc_all;
        const char* lc_ctype;
        const char* lang;
        bool utf8;
    };
    for (const Case& c :
         {Case{"xx_XX.UTF-8", "", "", true}, Case{"", "", "yy_YY.utf8", true},
          Case{"", "zz_ZZ.ISO-8859-15", "yy_YY.utf8", false}, Case{"C", "", "yy_YY.UTF-8", false},
          Case{"C.UTF-8", "", "", true}, Case{"", "", "", false}}) {
        for (const auto& [variable, value] :
             {std::pair{"LC_ALL", c.lc_all}, {"LC_CTYPE", c.lc_ctype}, {"LANG", c.lang}}) {
            ::setenv(variable, value, 1);
        }
        take_user_locale();
        EXPECT_EQ(user_locale_is_utf8(), c.utf8)
            << "LC_ALL=" << c.lc_all << " LC_CTYPE=" << c.lc_ctype << " LANG=" << c.lang;
    }
}

}  // namespace
}  // namespace platform
