// Replies of any bytes are accepted or refused, never a crash: whole runs fed random lines.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tests/terminal/program_fixture.hpp"
#include "tests/terminal/terminal_harness.hpp"

namespace terminal_test {
namespace {

// Lines of random bytes, each ended by CR. Ctrl-C (the break) and CR are left out so that the
// run gets past its first questions; one line in three may hold commas, which a text question
// refuses.
std::string random_replies(unsigned seed, int lines) {
    std::mt19937 random(seed);
    std::string input = "\r";
    for (int line = 0; line < lines; ++line) {
        const bool commas = random() % 3 == 0;
        const int length = static_cast<int>(random() % 320);
        for (int i = 0; i < length; ++i) {
            char byte = static_cast<char>(random() % 256);
            if (byte == '\r' || byte == 3 || (byte == ',' && !commas)) byte = '.';
            input += byte;
        }
        input += '\r';
    }
    return input;
}

// The run ends at the end of the dialogue or when the input runs out, and never otherwise.
bool ended_soundly(int status) {
    return status == 0 || status == 62;
}

TEST(BadInput, RandomRepliesWithBothStreamsRedirected) {
    for (unsigned seed = 1; seed <= 12; ++seed) {
        WorkFolder folder;
        const RedirectedRun run = run_redirected(folder, random_replies(seed, 60));
        EXPECT_TRUE(ended_soundly(run.status)) << "seed " << seed << ": status " << run.status;
        EXPECT_TRUE(folder.read("ALD.APP").has_value()) << "seed " << seed
                                                        << ": the general "
                                                           "questions were answered";
    }
}

TEST(BadInput, RandomRepliesDrawnOnTheTerminal) {
    for (unsigned seed = 100; seed <= 106; ++seed) {
        WorkFolder folder;
        SessionOptions options = program_in(folder);
        options.stdin_from_pty = false;
        options.stdin_bytes = random_replies(seed, 60);
        TerminalSession session(options);
        const std::optional<int> status = session.wait_exit(std::chrono::seconds(20));
        ASSERT_TRUE(status.has_value()) << "seed " << seed;
        EXPECT_TRUE(ended_soundly(*status)) << "seed " << seed << ": status " << *status;
    }
}

}  // namespace
}  // namespace terminal_test
