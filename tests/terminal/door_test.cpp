// The program as a bulletin-board door on a caller's socket: a scripted telnet client on the
// other end, with the socket as standard input and output or inherited as a DOOR32.SYS file says.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "tests/terminal/program_fixture.hpp"
#include "tests/terminal/telnet_session.hpp"
#include "tests/terminal/terminal_harness.hpp"

namespace terminal_test {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;

const std::string IAC = "\xff", WILL = "\xfb", WONT = "\xfc", DO = "\xfd", DONT = "\xfe";
const std::string kGreeting = IAC + WILL + "\x01" + IAC + WILL + "\x03" + IAC + WILL + "\x00"s +
                              IAC + DO + "\x00"s + IAC + DO + "\x1f" + IAC + DO + "\x18";
constexpr int kHungUp = 128 + SIGHUP;

std::string numbered(const std::string& prefix, int count) {
    std::string keys;
    for (int i = 1; i <= count; ++i)
        keys += prefix + std::to_string(i) + "\r";
    return keys;
}

const std::string kGeneral = "\rhandle\rshort\rreal name\r19\rstreet\rIrvine\rCA\r555\rwhere\r";
const std::string kGeneralLines =
    "handle\r\nshort\r\nreal name\r\n19\r\nstreet\r\nIrvine\r\nwhere\r\nCA\r\n555\r\n";
// From the title to the end of the closing screen, as a courier who calls long distance.
const std::string kCourierRun = kGeneral + "1\r" + numbered("c", 15) + "y\r\r";

// Each Enter as a telnet client sends it.
std::string on_the_wire(const std::string& keys, const std::string& enter = "\r"s + '\0') {
    std::string bytes;
    for (char c : keys)
        bytes += c == '\r' ? enter : std::string(1, c);
    return bytes;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void prepare(const WorkFolder& folder, const std::string& settings = "") {
    folder.write("aldoran.add", read_file(fixtures_dir() + "/../../docs/sample/aldoran.add"));
    if (!settings.empty()) folder.write("aldoran.ini", settings);
}

TelnetOptions door_in(const WorkFolder& folder, const std::string& terminal_type = "ANSI") {
    TelnetOptions options;
    options.argv = {build_dir_binary()};
    options.cwd = folder.path();
    options.terminal_type = terminal_type;
    options.stderr_file = folder.path() + "/.stderr";
    return options;
}

// A door keeps the application in its store: the one file filed there, and how its run ended.
struct Filed {
    std::string bytes;
    std::string ending;  // the word in the file's name, "complete" or "hang-up"
};
std::optional<Filed> the_filed_application(const WorkFolder& folder) {
    const auto filed = store_files(folder, "new");
    if (filed.size() != 1 || !store_files(folder, "tmp").empty()) return std::nullopt;
    const std::string& name = filed.begin()->first;
    const auto dot = name.find('.');
    return Filed{filed.begin()->second, name.substr(dot + 1, name.rfind('.') - dot - 1)};
}

// What the same keys leave in ALD.APP on a pseudo-terminal.
std::string application_on_a_terminal(const std::string& keys) {
    WorkFolder folder;
    prepare(folder);
    TerminalSession session(program_in(folder));
    EXPECT_TRUE(session.wait_for_text("Press Any Key"));
    session.type(keys);
    EXPECT_EQ(session.wait_exit(20s), 0) << session.screen_text();
    return folder.read("ALD.APP").value_or("(none)");
}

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
        EXPECT_TRUE(session.wait_for_text("WHAT TO DO WITH ALD.APP", 20s)) << session.screen_text();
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

// A board's launch: the drop file names the socket the door inherits; standard input and
// output are /dev/null.
class Door32 : public ::testing::Test {
  protected:
    void SetUp() override { prepare(folder_); }

    TelnetOptions launch(const std::string& comm = "2", const std::string& handle = "7",
                         const std::string& minutes = "30", const std::string& emulation = "1") {
        folder_.write("door32.sys", comm + "\r\n" + handle + "\r\n115200\r\nBoard 1.0\r\n4\r\n" +
                                        "Ann Caller\r\nann\r\n100\r\n" + minutes + "\r\n" +
                                        emulation + "\r\n2\r\n");
        TelnetOptions options = door_in(folder_);
        options.argv = {build_dir_binary(), "-D", folder_.path() + "/door32.sys"};
        options.inherited_fd = 7;
        return options;
    }

    std::string error_line() { return folder_.read(".stderr").value_or("(none)"); }

    WorkFolder folder_;
};

TEST_F(Door32, ACourierRunOnTheInheritedSocket) {
    const std::string expected = application_on_a_terminal(kCourierRun);
    TelnetOptions options = launch();
    options.keep_server_end = true;
    TelnetSession session(options);
    ASSERT_TRUE(session.wait_for_text("Press Any Key to Begin...")) << session.screen_text();
    EXPECT_TRUE(session.server_end_sends_at_once())
        << "a screen written in pieces would wait for the caller's acknowledgements";
    session.send(on_the_wire(kCourierRun));
    EXPECT_EQ(session.wait_exit(20s), 0) << session.screen_text();
    const std::optional<Filed> filed = the_filed_application(folder_);
    ASSERT_TRUE(filed.has_value());
    EXPECT_EQ(filed->bytes, expected);
    // The board has negotiated: no offers of the door's own.
    EXPECT_EQ(session.commands(), "");
    EXPECT_TRUE(session.server_end_blocking()) << "the board's socket is left as it was";
    EXPECT_FALSE(session.server_end_sends_at_once()) << "the board's socket is left as it was";
}

TEST_F(Door32, AsciiEmulationGetsTheDialogueAsLines) {
    TelnetSession session(launch("2", "7", "30", "0"));
    ASSERT_TRUE(session.wait_for_text("Press Any Key to Begin..."));
    session.send(on_the_wire("\rhandle\r"));
    ASSERT_TRUE(session.wait_for_text("Short Handle: "));
    EXPECT_EQ(session.data().find('\x1b'), std::string::npos) << session.data();
}

TEST_F(Door32, TheCallersMinutesEndTheRun) {
    TelnetSession session(launch("2", "7", "0"));
    EXPECT_TRUE(session.wait_for_text("Your time on the board is up: the door closes now."))
        << session.screen_text();
    EXPECT_EQ(session.wait_exit(2s), kHungUp);
}

TEST_F(Door32, ALocalCallerKeepsTheTerminal) {
    launch("0", "COM1", "0", "0");
    SessionOptions options = program_in(folder_);
    options.argv = {build_dir_binary(), "--door32", folder_.path() + "/door32.sys"};
    TerminalSession session(options);
    // ASCII emulation: lines without cursor addressing; no minutes left: the run ends at once.
    EXPECT_TRUE(session.wait_for_text("Your time on the board is up: the door closes now."))
        << session.screen_text();
    EXPECT_EQ(session.wait_exit(2s), kHungUp);
    EXPECT_EQ(session.output_bytes().find("\x1b["), std::string::npos) << session.output_bytes();
}

TEST_F(Door32, AnUnusableDropFileIsOneLineAndStatus78) {
    const std::string file = folder_.path() + "/door32.sys";
    struct Case {
        std::string comm, handle, message;
    };
    const Case cases[] = {
        {"1", "7", file + ", line 1: comm type 1 (serial) is not supported; use 0 or 2"},
        {"2", "9", file + ", line 2: descriptor 9 is not an open socket"},
        {"2", "0", file + ", line 2: descriptor 0 is not an open socket"},
        {"2", "x", file + ", line 2: the socket handle must be a whole number, not \"x\""},
    };
    for (const Case& c : cases) {
        TelnetSession session(launch(c.comm, c.handle));
        EXPECT_EQ(session.wait_exit(), 78) << c.message;
        EXPECT_EQ(error_line(), "aldoran: " + c.message + "\n");
        EXPECT_EQ(session.wire_bytes(), 0u) << c.message << session.data();
    }
    TelnetOptions missing = launch();
    missing.argv.back() = folder_.path() + "/nowhere/door32.sys";
    TelnetSession session(missing);
    EXPECT_EQ(session.wait_exit(), 78);
    EXPECT_EQ(error_line(), "aldoran: " + folder_.path() +
                                "/nowhere/door32.sys: cannot be read: No such file or directory\n");
}

}  // namespace
}  // namespace terminal_test
