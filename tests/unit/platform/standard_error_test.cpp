// Whether standard error leads to the terminal the program draws on.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/standard_error.hpp"

namespace platform {
namespace {

// The other side of a new pseudo-terminal, or -1.
int open_terminal(bool controlling) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return -1;
    const char* name = ::ptsname(master);
    if (name == nullptr) return -1;
    return ::open(name, O_RDWR | (controlling ? 0 : O_NOCTTY));
}

TEST(ShowsOnTerminal, TellsTheScreensTerminalFromEveryOtherDescriptor) {
    // In a session of its own, whose controlling terminal is the first pseudo-terminal, so
    // that /dev/tty stands for it as it does for a program whose output is redirected.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (::setsid() < 0) ::_exit(100);
        const int screen = open_terminal(true);
        const int other = open_terminal(false);
        const int by_name = ::open("/dev/tty", O_RDWR | O_NOCTTY);
        int pipe_ends[2];
        if (screen < 0 || other < 0 || by_name < 0 || ::pipe(pipe_ends) != 0) ::_exit(101);
        struct Case {
            int fd;
            int terminal;
            bool same;
        };
        const std::vector<Case> cases{
            {::dup(screen), screen, true}, {by_name, screen, true}, {screen, by_name, true},
            {other, screen, false},        {screen, other, false},  {pipe_ends[1], screen, false},
            {screen, -1, false},           {-1, screen, false},
        };
        for (std::size_t i = 0; i < cases.size(); ++i) {
            if (shows_on_terminal(cases[i].fd, cases[i].terminal) != cases[i].same)
                ::_exit(static_cast<int>(i + 1));
        }
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "case " << WEXITSTATUS(status) << " (from 1) is wrong";
}

}  // namespace
}  // namespace platform
