// A door's caller cannot signal or stop it: a stop sent to a door on a socket is ignored, the
// caller's quit and suspend keys reach the advert's command as keys, and keys typed ahead of the
// closing prompt do not answer it.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <string>

#include "tests/terminal/door_fixture.hpp"
#include "tests/terminal/program_fixture.hpp"
#include "tests/terminal/telnet_session.hpp"
#include "tests/terminal/terminal_harness.hpp"

namespace terminal_test {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;

bool at_first_question(const TelnetSession& s) {
    return s.row_text(8).starts_with("Handle: ") && s.cursor_row() == 8;
}

TEST(DoorOnASocket, IgnoresAStop) {
    WorkFolder folder;
    folder.write("aldoran.add", "Join us!\r\n");
    TelnetSession session(door_in(folder));
    ASSERT_TRUE(session.wait_for_text("Press Any Key to Begin...")) << session.screen_text();
    session.send("\r\0"s);
    ASSERT_TRUE(session.wait_until(at_first_question)) << session.screen_text();
    ASSERT_EQ(::kill(session.pid(), SIGTSTP), 0);
    session.send("Dark\r\0"s);
    EXPECT_TRUE(session.wait_until([](const TelnetSession& s) {
        return s.row_text(8).starts_with("Handle: Dark") && s.cursor_row() == 9;
    })) << "state "
        << process_state(session.pid()) << "\n"
        << session.screen_text();
}

// The advert's command sees Ctrl-\ and Ctrl-Z as characters of its line; Ctrl-C still breaks it.
TEST(DoorOnASocket, CallersKeysSignalTheCommandOnlyWithTheBreak) {
    WorkFolder folder;
    folder.write("advert",
                 "#!/bin/sh\n"
                 "trap 'echo quit signalled' QUIT\n"
                 "trap 'echo stop signalled' TSTP\n"
                 "trap 'echo break signalled; exit 0' INT\n"
                 "echo ready\n"
                 "read line\n"
                 "echo line of $(printf %s \"$line\" | wc -c) bytes\n"
                 "read again\n");
    ASSERT_EQ(::chmod((folder.path() + "/advert").c_str(), 0755), 0);
    TelnetOptions options = door_in(folder);
    options.env = {{"COMSPEC", folder.path() + "/advert"}};
    TelnetSession session(options);
    ASSERT_TRUE(session.wait_for_text("ready")) << session.screen_text();
    session.send(
        "a\x1c\x1a"
        "b\r\0"s);
    ASSERT_TRUE(session.wait_for_text("line of 4 bytes")) << session.screen_text();
    session.send("\x03");
    ASSERT_TRUE(session.wait_for_text("break signalled")) << session.screen_text();
    EXPECT_EQ(session.screen_text().find("quit signalled"), std::string::npos)
        << session.screen_text();
    EXPECT_EQ(session.screen_text().find("stop signalled"), std::string::npos)
        << session.screen_text();
}

// Keys typed after the break are thrown away, as a terminal's are: the prompt waits.
TEST(DoorOnASocket, TypeAheadDoesNotAnswerTheClosingPrompt) {
    WorkFolder folder;
    folder.write("aldoran.add", "Join us!\r\n");
    TelnetSession session(door_in(folder));
    ASSERT_TRUE(session.wait_for_text("Press Any Key to Begin...")) << session.screen_text();
    session.send("\r\0"s);
    ASSERT_TRUE(session.wait_until(at_first_question)) << session.screen_text();
    // More than one read takes: the rest is still on the socket when the prompt reads its key.
    session.send("\x03" + std::string(64 * 1024, 'x'));
    ASSERT_TRUE(session.wait_for_text("Hit any key to return to system")) << session.screen_text();
    // Past the prompt's pause, by a margin; type-ahead would have ended the run by now.
    EXPECT_FALSE(session.wait_exit(3s).has_value()) << "the type-ahead answered the prompt";
    EXPECT_EQ(session.answer_closing_prompt(" "), 0) << session.screen_text();
}

}  // namespace
}  // namespace terminal_test
