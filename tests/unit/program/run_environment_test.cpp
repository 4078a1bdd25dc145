/*
 * Checks that RunEnvironment::of_this_process and the user's locale are read from environment
 * variables. Each test changes the variables of the test process itself with setenv or unsetenv,
 * and only then takes a fresh RunEnvironment to compare. The values stay set afterwards, so a test
 * has to set or unset each variable its expectations rest on.
 */
#include "program/run_environment.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>

#include "platform/locale.hpp"

namespace program {
namespace {

// Locales this machine lacks are read from their names; LC_ALL, LC_CTYPE and LANG decide in
// that order.
TEST(Locale, TheUsersLocaleEvenWhenItIsNotInstalled) {
    struct Case {
        const char* lc_all;
        const char* lc_ctype;
        const char* lang;
        bool utf8;
    };
    // In the third case LC_CTYPE wins over LANG, so the result is false although LANG names utf8.
    for (const Case& c :
         {Case{"xx_XX.UTF-8", "", "", true}, Case{"", "", "yy_YY.utf8", true},
          Case{"", "zz_ZZ.ISO-8859-15", "yy_YY.utf8", false}, Case{"C", "", "yy_YY.UTF-8", false},
          Case{"C.UTF-8", "", "", true}, Case{"", "", "", false}}) {
        // All three variables are written for each case, with an empty string standing for unset,
        // so no value from the case before can decide the result.
        for (const auto& [variable, value] :
             {std::pair{"LC_ALL", c.lc_all}, {"LC_CTYPE", c.lc_ctype}, {"LANG", c.lang}}) {
            ::setenv(variable, value, 1);
        }
        platform::take_user_locale();
        EXPECT_EQ(platform::user_locale_is_utf8(RunEnvironment::of_this_process().locale_name),
                  c.utf8)
            << "LC_ALL=" << c.lc_all << " LC_CTYPE=" << c.lc_ctype << " LANG=" << c.lang;
    }
}

TEST(RunEnvironment, ReadsWhatTheLayersBelowAreHanded) {
    ::setenv("TERM", "ansi-bbs", 1);
    ::setenv("TMUX", "/tmp/tmux-0/default,1,0", 1);
    ::setenv("NO_COLOR", "1", 1);
    ::setenv("ALDORAN_TERMINAL_LOG", "/tmp/node1.log", 1);
    const RunEnvironment set = RunEnvironment::of_this_process();
    EXPECT_EQ(set.term, "ansi-bbs");
    EXPECT_TRUE(set.inside_tmux);
    EXPECT_FALSE(set.colour);
    EXPECT_EQ(set.terminal_log, "/tmp/node1.log");

    // An empty NO_COLOR or TMUX counts as unset.
    for (const char* variable : {"TERM", "ALDORAN_TERMINAL_LOG"})
        ::unsetenv(variable);
    ::setenv("NO_COLOR", "", 1);
    ::setenv("TMUX", "", 1);
    // Taken again after the changes, because the expectations below concern the new values.
    const RunEnvironment unset = RunEnvironment::of_this_process();
    EXPECT_EQ(unset.term, "");
    EXPECT_FALSE(unset.inside_tmux);
    EXPECT_TRUE(unset.colour);
    EXPECT_EQ(unset.terminal_log, "");
}

}  // namespace
}  // namespace program
