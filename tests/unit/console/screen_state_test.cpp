#include "console/screen_state.hpp"

#include <gtest/gtest.h>

namespace console {
namespace {

struct NullSink : platform::ByteSink {
    void write(std::string_view) override {}
};

TEST(ScreenGeometry, FollowsTheConsoleSize) {
    EXPECT_EQ(geometry_for_console(80, 25).height, 25);
    EXPECT_EQ(geometry_for_console(40, 43).width, 40);
    EXPECT_EQ(geometry_for_console(132, 50).height, 50);
    EXPECT_EQ(geometry_for_console(132, 51).height, 25);
    EXPECT_EQ(geometry_for_console(132, 51).width, 80);
}

}  // namespace
}  // namespace console
