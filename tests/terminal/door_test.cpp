// The program as a bulletin-board door on a caller's socket: a scripted telnet client on the
// other end, with the socket as its standard input and output.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/terminal/door_fixture.hpp"
#include "tests/terminal/private_system_log.hpp"
#include "tests/terminal/terminal_harness.hpp"

namespace terminal_test {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;

const std::string IAC = "\xff", WILL = "\xfb", WONT = "\xfc", DO = "\xfd", DONT = "\xfe";
const std::string kGreeting = IAC + WILL + "\x01" + IAC + WILL + "\x03" + IAC + WILL + "\x00"s +
                              IAC + DO + "\x00"s + IAC + DO + "\x1f" + IAC + DO + "\x18";

TEST(TelnetDoor, ACourierRunAsOnAPseudoTerminal) {
    const std::string expected = application_on_a_terminal(kCourierRun);
    ASSERT_EQ(expected.substr(0, kGeneralLines.size()), kGeneralLines);
    for (const std::string& enter : {"\r"s + '\0', "\r\n"s}) {
        SCOPED_TRACE(enter == "\r\n" ? "CR LF" : "CR NUL");
        WorkFolder folder;
        prepare(folder);
        TelnetSession session(door_in(folder));
        ASSERT_TRUE(session.wait_for_text("Press Any Key to Begin...")) << session.screen_text();
        EXPECT_EQ(session.commands().substr(0, kGreeting.size()), kGreeting);
        // All but the Enter that leaves the closing screen, which is then drawn.
        session.send(on_the_wire(kCourierRun.substr(0, kCourierRun.size() - 1), enter));
        EXPECT_TRUE(session.wait_for_text("press ENTER when done reading", 20s))
            << session.screen_text();
        // The closing screen as a run at home has it, and after its text the one line that
        // tells a door's caller there is no ALD.APP to send.
        EXPECT_NE(session.screen_text().find("WHAT TO DO WITH ALD.APP"), std::string::npos)
            << session.screen_text();
        EXPECT_NE(session.screen_text().find(
                      "Programmed by GLiMMeR FoX" + std::string(55, ' ') +
                      "\nYour application is filed on this board: there is nothing to send."),
                  std::string::npos)
            << session.screen_text();
        session.send(on_the_wire("\r", enter));
        EXPECT_EQ(session.wait_exit(20s), 0) << session.screen_text();
        const std::optional<Filed> filed = the_filed_application(folder);
        ASSERT_TRUE(filed.has_value());
        EXPECT_EQ(filed->bytes, expected);
        EXPECT_EQ(filed->ending, "complete");
        EXPECT_FALSE(folder.read("ALD.APP").has_value());
        // ANSI is a PC-ANSI caller: code page 437 bytes, and the cell that scrolls left alone.
        EXPECT_NE(session.data().find("\xc9\xcd\xcd"), std::string::npos);
        EXPECT_FALSE(session.wrote_bottom_right());
    }
}

TEST(TelnetDoor, TheTerminalTypePicksTheGlyphs) {
    struct Case {
        std::optional<std::string> terminal_type;
        std::string settings;
        bool utf8;
    };
    const Case cases[] = {
        {"XTERM-256COLOR", "", true},
        {"syncterm", "", false},
        {std::nullopt, "", false},  // no answer: a PC-ANSI caller
        {"XTERM", "[display]\ncharset = cp437\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.terminal_type.value_or("none") + " " + c.settings);
        WorkFolder folder;
        prepare(folder, c.settings);
        TelnetOptions options = door_in(folder);
        options.terminal_type = c.terminal_type;
        options.code_page_437 = !c.utf8;
        TelnetSession session(options);
        ASSERT_TRUE(session.wait_for_text("╔═══")) << session.screen_text();
        EXPECT_EQ(session.data().find("\xe2\x95\x94\xe2\x95\x90") != std::string::npos, c.utf8);
    }
}

// A terminal type the door does not know: the door has asked where the cursor is, and only a
// terminal that answers gets the screen; one that does not gets plain ASCII lines.
TEST(TelnetDoor, AnUnknownTerminalIsAnsiOnlyIfItAnswersAsOne) {
    for (bool answers : {true, false}) {
        SCOPED_TRACE(answers ? "answers" : "silent");
        WorkFolder folder;
        prepare(folder);
        TelnetOptions options = door_in(folder, "VT-FORTY-TWO");
        options.code_page_437 = false;
        options.answers_cursor_reports = answers;
        TelnetSession session(options);
        const std::string frame_start = answers ? "\xe2\x95\x94\xe2\x95\x90" : "    +====";
        ASSERT_TRUE(session.wait_until([&](const TelnetSession& s) {
            return s.data().find(frame_start) != std::string::npos;
        })) << session.data();
        const std::size_t drawn = session.data().find(frame_start);
        session.send(on_the_wire("\rhandle\r"));
        ASSERT_TRUE(session.wait_for_text("Short Handle: ")) << session.screen_text();
        const std::string since = session.data().substr(drawn);
        EXPECT_EQ(since.find('\x1b') == std::string::npos, !answers) << since;
    }
}

// A client that refuses binary transmission takes seven bits: every glyph in its closest ASCII,
// as the dumb view draws it, on the screen its terminal has.
TEST(TelnetDoor, AClientThatRefusesBinaryGetsAsciiGlyphs) {
    const std::string frame = "+" + std::string(67, '=') + "+";
    for (const char* terminal_type : {"XTERM-256COLOR", "ANSI"}) {
        SCOPED_TRACE(terminal_type);
        WorkFolder folder;
        prepare(folder);
        TelnetOptions options = door_in(folder, terminal_type);
        options.takes_binary = false;
        TelnetSession session(options);
        ASSERT_TRUE(session.wait_for_text("Press Any Key to Begin...")) << session.screen_text();
        const std::string& data = session.data();
        EXPECT_TRUE(std::none_of(data.begin(), data.end(), [](char c) {
            return static_cast<unsigned char>(c) >= 0x80;
        })) << data;
        EXPECT_NE(data.find(frame), std::string::npos) << data;
        EXPECT_EQ(data.find("\x1b(0"), std::string::npos) << "no line drawing set: " << data;
        EXPECT_NE(data.find("\x1b["), std::string::npos) << "still a screen";
    }
}

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// The first frame waits for the caller's answers to the greeting: a UTF-8 caller with a small
// window gets no code page 437 bytes and no redraw, only one frame, already with the notice.
TEST(TelnetDoor, TheFirstFrameIsDrawnForTheCallersTerminalAndSize) {
    WorkFolder folder;
    prepare(folder);
    TelnetOptions options = door_in(folder, "XTERM-256COLOR");
    options.code_page_437 = false;
    options.rows = 20;
    options.cols = 60;
    TelnetSession session(options);
    ASSERT_TRUE(session.wait_for_text("Press Any Key to Begin...")) << session.screen_text();
    EXPECT_EQ(occurrences(session.data(), "Aldoran Application v.1.1"), 1u) << session.data();
    EXPECT_EQ(occurrences(session.data(), "enlarge the window"), 1u) << session.data();
    EXPECT_EQ(session.data().find("\xc9\xcd"), std::string::npos) << "code page 437 bytes";
    EXPECT_NE(session.data().find("\xe2\x95\x94\xe2\x95\x90"), std::string::npos);
}

TEST(TelnetDoor, TypedIacIsTheByteAndOtherOptionsAreRefused) {
    WorkFolder folder;
    prepare(folder);
    TelnetSession session(door_in(folder));
    ASSERT_TRUE(session.wait_for_text("Press Any Key"));
    // Timing mark and line mode, then a handle with the byte 0xFF in it.
    session.send(IAC + DO + "\x06" + IAC + WILL + "\x22");
    session.send(on_the_wire("\ra" + IAC + IAC + "b" + kGeneral.substr(7)));
    ASSERT_TRUE(session.wait_for_text("1) Courier")) << session.screen_text();
    EXPECT_NE(session.commands().find(IAC + WONT + "\x06"), std::string::npos);
    EXPECT_NE(session.commands().find(IAC + DONT + "\x22"), std::string::npos);
    session.hang_up();
    EXPECT_EQ(session.wait_exit(), kHungUp);
    const std::optional<Filed> filed = the_filed_application(folder);
    ASSERT_TRUE(filed.has_value());
    EXPECT_EQ(filed->bytes,
              "a\xff"
              "b" +
                  kGeneralLines.substr(6));
}

TEST(TelnetDoor, AHangUpAtAQuestionKeepsTheLinesAndEndsAtOnce) {
    for (bool reset : {false, true}) {
        SCOPED_TRACE(reset ? "reset" : "closed");
        WorkFolder folder;
        prepare(folder);
        TelnetSession session(door_in(folder));
        ASSERT_TRUE(session.wait_for_text("Press Any Key"));
        session.send(on_the_wire(kGeneral + "1\r"));
        ASSERT_TRUE(session.wait_for_text("Courier")) << session.screen_text();
        session.hang_up(reset);
        EXPECT_EQ(session.wait_exit(1s), kHungUp);
        const std::optional<Filed> filed = the_filed_application(folder);
        ASSERT_TRUE(filed.has_value());
        EXPECT_EQ(filed->bytes, kGeneralLines + " 1 \r\n");
        EXPECT_EQ(filed->ending, "hang-up");
    }
}

TEST(TelnetDoor, IdleTimeEndsTheRunWithALine) {
    // At a question, and while the advert command runs (here one that never ends).
    for (bool in_command : {false, true}) {
        SCOPED_TRACE(in_command ? "in the advert command" : "at a question");
        WorkFolder folder;
        prepare(folder, "[door]\nidle_seconds = 1\n");
        folder.write("forever", "#!/bin/sh\necho the advert begins\nexec sleep 1000\n");
        ASSERT_EQ(::chmod((folder.path() + "/forever").c_str(), 0755), 0);
        TelnetOptions options = door_in(folder);
        if (in_command) options.env = {{"COMSPEC", folder.path() + "/forever"}};
        TelnetSession session(options);
        if (in_command) {
            ASSERT_TRUE(session.wait_for_text("the advert begins")) << session.screen_text();
        } else {
            ASSERT_TRUE(session.wait_for_text("Press Any Key"));
            session.send(on_the_wire("\rhandle\r"));
        }
        EXPECT_TRUE(
            session.wait_for_text("No key has been pressed for too long: the door closes now.", 5s))
            << session.screen_text();
        EXPECT_EQ(session.wait_exit(2s), kHungUp);
    }
}

// Under inetd standard error is the socket too; the line for the people who run the program must
// not reach the caller past the screen.
TEST(TelnetDoor, ASystemErrorLineStaysOffTheCallersSocket) {
    WorkFolder folder;
    const std::string work = folder.path() + "/work";
    ASSERT_EQ(::mkdir(work.c_str(), 0755), 0);
    TelnetOptions options = door_in(folder);
    options.cwd = work;
    options.stderr_to_socket = true;
    TelnetSession session(options);
    ASSERT_TRUE(session.wait_for_text("Press Any Key"));
    session.send(on_the_wire("\rhandle\r"));
    ASSERT_TRUE(session.wait_for_text("Short Handle: "));
    // The application can no longer be made in the store.
    ASSERT_EQ(::rmdir((work + "/applications/tmp").c_str()), 0);
    session.send(on_the_wire("short\r"));
    ASSERT_TRUE(session.wait_for_text("Hit any key to return to system")) << session.screen_text();
    EXPECT_NE(session.screen_text().find("File not found"), std::string::npos);
    EXPECT_EQ(session.data().find("aldoran: "), std::string::npos);
    session.hang_up();
    EXPECT_EQ(session.wait_exit(), kHungUp);
}

// The terminal log is named by the sysop, maybe in a folder others may write in: only a regular
// file of the door's own user with one name takes the caller's bytes, and the open never waits.
// Anything else leaves the run going on without the log, and one line says why.
TEST(TelnetDoor, ATerminalLogIsKeptOnlyInAFileOfTheDoorsOwn) {
    constexpr uid_t kOtherUser = 4242;
    const struct {
        const char* what;
        bool needs_root;
        // Makes what the log's name leads to, in the folder; the file to check afterwards.
        std::function<void(const WorkFolder&)> plant;
        std::string reason;  // empty: the log is kept
    } cases[] = {
        {"a new file", false, [](const WorkFolder&) {}, ""},
        {"a symbolic link", false,
         [](const WorkFolder& folder) {
             ASSERT_EQ(::symlink("planted", (folder.path() + "/node1.log").c_str()), 0);
         },
         "Too many levels of symbolic links"},
        {"a FIFO with no reader", false,
         [](const WorkFolder& folder) {
             ASSERT_EQ(::mkfifo((folder.path() + "/node1.log").c_str(), 0666), 0);
         },
         "refused, as it is not a regular file"},
        {"another user's file", true,
         [](const WorkFolder& folder) {
             folder.write("node1.log", "");
             ASSERT_EQ(::chmod((folder.path() + "/node1.log").c_str(), 0666), 0);
             ASSERT_EQ(::chown((folder.path() + "/node1.log").c_str(), kOtherUser, kOtherUser), 0);
         },
         "refused, as it belongs to another user (uid 4242)"},
        {"a hard link", false,
         [](const WorkFolder& folder) {
             ASSERT_EQ(::link((folder.path() + "/planted").c_str(),
                              (folder.path() + "/node1.log").c_str()),
                       0);
         },
         "refused, as it has 2 names (hard links)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needs_root && ::geteuid() != 0) continue;
        WorkFolder folder;
        prepare(folder);
        folder.write("planted", "");
        c.plant(folder);
        const std::string log = folder.path() + "/node1.log";
        TelnetOptions options = door_in(folder);
        options.env.emplace_back("ALDORAN_TERMINAL_LOG", log);
        TelnetSession session(options);
        ASSERT_TRUE(session.wait_for_text("Press Any Key to Begin...")) << session.screen_text();
        session.hang_up();
        EXPECT_EQ(session.wait_exit(), kHungUp);
        // A FIFO would hold the test's read until a writer came.
        const std::string logged = std::filesystem::is_regular_file(log) ? read_file(log) : "";
        if (c.reason.empty()) {
            EXPECT_NE(logged.find("Press Any Key to Begin..."), std::string::npos) << logged;
            EXPECT_EQ(folder.read(".stderr"), "");
            continue;
        }
        EXPECT_EQ(logged, "");
        EXPECT_EQ(folder.read("planted"), "");
        EXPECT_EQ(folder.read(".stderr"), "aldoran: ALDORAN_TERMINAL_LOG=" + log + ": " + c.reason +
                                              "; nothing is logged\n");
    }
}

// With every pseudo-terminal of the system in use, the advert's command runs on a pipe: the
// caller sees the same title, and the sysop reads one line about it.
TEST(TelnetDoor, WithNoPseudoTerminalLeftTheAdvertRunsOnAPipe) {
    WorkFolder folder;
    PrivateSystemLog dev(folder.path() + "/log");
    if (!dev.usable()) GTEST_SKIP() << "no mount namespace for a /dev of its own";
    prepare(folder);
    std::string title;
    int title_row = 0, title_col = 0;
    {
        TelnetSession usual(door_in(folder));
        ASSERT_TRUE(usual.wait_for_text("Press Any Key to Begin...")) << usual.screen_text();
        title = usual.screen_text();
        title_row = usual.cursor_row();
        title_col = usual.cursor_col();
        usual.hang_up();
        EXPECT_EQ(usual.wait_exit(), kHungUp);
    }
    ASSERT_NE(title.find("ALDORAN is looking for couriers"), std::string::npos) << title;

    TelnetOptions options = door_in(folder);
    options.argv = dev.around(options.argv, PrivateSystemLog::PseudoTerminals::exhausted);
    TelnetSession session(options);
    ASSERT_TRUE(session.wait_for_text("Press Any Key to Begin...")) << session.screen_text();
    EXPECT_EQ(session.screen_text(), title);
    EXPECT_EQ(session.cursor_row(), title_row);
    EXPECT_EQ(session.cursor_col(), title_col);
    session.hang_up();
    EXPECT_EQ(session.wait_exit(), kHungUp);
    EXPECT_EQ(folder.read(".stderr"),
              "aldoran: no pseudo-terminal to be had (No space left on device): the command runs "
              "on a pipe\n");
}

TEST(TelnetDoor, ALaterWindowSizeRepaints) {
    WorkFolder folder;
    prepare(folder);
    TelnetSession session(door_in(folder));
    ASSERT_TRUE(session.wait_for_text("Press Any Key"));
    session.send(on_the_wire("\rhandle\r"));
    ASSERT_TRUE(session.wait_for_text("Short Handle: "));
    const std::size_t before = session.data().size();
    session.resize(30, 100);
    // The whole screen again, at the new size: the heading and the answered question.
    EXPECT_TRUE(session.wait_until([&](const TelnetSession& s) {
        const std::string since = s.data().substr(before);
        return since.find("GENERAL INFORMATION") != std::string::npos &&
               since.find("Handle: handle") != std::string::npos;
    })) << session.screen_text();
}

TEST(TelnetDoor, WithTelnetOffTheSocketCarriesBytesAsTheyAre) {
    WorkFolder folder;
    prepare(folder, "[door]\ntelnet = no\n");
    TelnetOptions options = door_in(folder);
    options.negotiate = false;
    TelnetSession session(options);
    ASSERT_TRUE(session.wait_for_text("Press Any Key"));
    session.send("\rhandle\r");
    ASSERT_TRUE(session.wait_for_text("Short Handle: "));
    EXPECT_EQ(session.commands(), "");
}

// The caller's window fills and its client reads no more while the advert command writes
// without end: after the minute the loop allows a stalled link, the caller counts as gone.
TEST(TelnetDoor, AClientThatStopsReadingIsGoneAfterTheStallLimit) {
    WorkFolder folder;
    prepare(folder);
    // Every line differs, so every screen of it has to be sent.
    folder.write("flood",
                 "#!/bin/sh\ni=0\nwhile :; do i=$((i+1)); echo \"line $i of the advert\"; done\n");
    ASSERT_EQ(::chmod((folder.path() + "/flood").c_str(), 0755), 0);
    TelnetOptions options = door_in(folder);
    options.env = {{"COMSPEC", folder.path() + "/flood"}};
    options.small_buffers = true;
    TelnetSession session(options);
    ASSERT_TRUE(session.wait_for_text("of the advert")) << session.screen_text();
    session.stop_reading();
    const auto stopped = std::chrono::steady_clock::now();
    EXPECT_EQ(session.wait_exit(75s), kHungUp);
    EXPECT_GE(std::chrono::steady_clock::now() - stopped, 55s);
}

}  // namespace
}  // namespace terminal_test
