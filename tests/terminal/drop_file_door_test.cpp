// The program started by a board with a drop file: DOOR32.SYS with the caller's socket inherited,
// DOOR.SYS and DORINFOn.DEF with the caller on the door's standard streams (a socket, or a
// pseudo-terminal).

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "terminal/code_page_437.hpp"
#include "tests/terminal/door_fixture.hpp"
#include "tests/terminal/terminal_harness.hpp"

namespace terminal_test {
namespace {

using namespace std::chrono_literals;

constexpr int kKilled = 128 + SIGKILL;
const std::string kTimeUp = "Your time on the board is up: the door closes now.";
// The advert's frame as the plain-ASCII view draws it.
const std::string kAsciiFrame = "    +" + std::string(67, '=') + "+";

// A drop file of `count` lines, CR LF ended, with the given lines set and the others as boards
// fill them for callers of no interest here.
std::string drop_lines(std::size_t count, const std::map<int, std::string>& lines) {
    std::string text;
    for (int line = 1; line <= static_cast<int>(count); ++line) {
        const auto set = lines.find(line);
        text += (set == lines.end() ? "0" : set->second) + "\r\n";
    }
    return text;
}

std::string door_sys(const std::string& graphics, const std::string& minutes = "30",
                     const std::string& node = "2") {
    return drop_lines(52,
                      {{1, "COM0:"}, {4, node}, {10, "Ann Caller"}, {19, minutes}, {20, graphics}});
}

std::string dorinfo(const std::string& graphics, const std::string& minutes = "30") {
    return drop_lines(13, {{4, "COM1"}, {7, "ANN"}, {8, "CALLER"}, {10, graphics}, {12, minutes}});
}

bool plain_ascii(const std::string& bytes) {
    return std::none_of(bytes.begin(), bytes.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte == 0x1b || byte >= 0x80;
    });
}

class DropFileDoor : public ::testing::Test {
  protected:
    void SetUp() override { prepare(folder_); }

    // A board's DOOR32.SYS launch: the file names the socket the door inherits as descriptor 7;
    // standard input and output are /dev/null.
    TelnetOptions door32(const std::string& comm = "2", const std::string& handle = "7",
                         const std::string& minutes = "30", const std::string& emulation = "1") {
        folder_.write("door32.sys", comm + "\r\n" + handle + "\r\n115200\r\nBoard 1.0\r\n4\r\n" +
                                        "Ann Caller\r\nann\r\n100\r\n" + minutes + "\r\n" +
                                        emulation + "\r\n2\r\n");
        TelnetOptions options = door_in(folder_);
        options.argv = {build_dir_binary(), "-D", folder_.path() + "/door32.sys"};
        options.inherited_fd = 7;
        return options;
    }

    // A drop file that names no socket, with the caller's socket on standard input and output.
    TelnetOptions on_stdio(const std::string& name, const std::string& text) {
        folder_.write(name, text);
        TelnetOptions options = door_in(folder_);
        options.argv = {build_dir_binary(), "-D", folder_.path() + "/" + name};
        return options;
    }

    std::string error_line() { return folder_.read(".stderr").value_or("(none)"); }

    WorkFolder folder_;
};

TEST_F(DropFileDoor, ACourierRunOnTheInheritedSocket) {
    const std::string expected = application_on_a_terminal(kCourierRun);
    TelnetOptions options = door32();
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

// The socket's flags belong to its open file description, which the board shares: a door that
// is killed outright has no chance to put anything back, so it must never have changed them.
TEST_F(DropFileDoor, AKilledDoorLeavesTheBoardsSocketAsItWas) {
    TelnetOptions options = door32();
    options.keep_server_end = true;
    TelnetSession session(options);
    ASSERT_TRUE(session.wait_for_text("Press Any Key to Begin...")) << session.screen_text();
    session.send(on_the_wire("\rhandle\r"));
    ASSERT_TRUE(session.wait_for_text("Short Handle: ")) << session.screen_text();
    ASSERT_EQ(::kill(session.pid(), SIGKILL), 0);
    EXPECT_EQ(session.wait_exit(), kKilled);
    EXPECT_TRUE(session.server_end_blocking());
}

TEST_F(DropFileDoor, TheCallersMinutesEndTheRun) {
    const std::pair<std::string, std::string> files[] = {
        {"door.sys", door_sys("GR", "0")},
        {"DORINFO1.DEF", dorinfo("1", "0")},
    };
    {
        SCOPED_TRACE("door32.sys");
        TelnetSession session(door32("2", "7", "0"));
        EXPECT_TRUE(session.wait_for_text(kTimeUp)) << session.screen_text();
        EXPECT_EQ(session.wait_exit(), kHungUp);
    }
    for (const auto& [name, text] : files) {
        SCOPED_TRACE(name);
        // A client that sends nothing: the door ends before it would read an answer, and a
        // socket closed with bytes unread is reset, which can take the last line with it.
        TelnetOptions options = on_stdio(name, text);
        options.negotiate = false;
        options.answers_cursor_reports = false;
        TelnetSession session(options);
        EXPECT_TRUE(session.wait_for_text(kTimeUp)) << session.screen_text();
        EXPECT_EQ(session.wait_exit(), kHungUp);
    }
}

// Whatever the board calls plain ASCII gets the dialogue as lines and every glyph (the advert's
// frame too) as the local dumb view shows it.
TEST_F(DropFileDoor, APlainAsciiCallerGetsOnlyAscii) {
    struct Case {
        std::string what;
        TelnetOptions options;
    };
    const Case cases[] = {
        {"DOOR32.SYS emulation 0", door32("2", "7", "30", "0")},
        {"DOOR.SYS NG", on_stdio("DOOR.SYS", door_sys("NG"))},
        {"DOOR.SYS 7E", on_stdio("door.sys", door_sys("7E"))},
        {"DORINFO1.DEF graphics 0", on_stdio("DORINFO1.DEF", dorinfo("0"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TelnetSession session(c.options);
        ASSERT_TRUE(session.wait_for_text("Press Any Key to Begin...")) << session.screen_text();
        session.send(on_the_wire("\rhandle\r"));
        ASSERT_TRUE(session.wait_for_text("Short Handle: ")) << session.screen_text();
        EXPECT_TRUE(plain_ascii(session.data())) << session.data();
        EXPECT_NE(session.data().find(kAsciiFrame + "\r\n"), std::string::npos) << session.data();
    }
}

// A caller whose client names a teletype is drawn as one from then on, in the same ASCII.
TEST_F(DropFileDoor, ACallerWithADumbTerminalGetsOnlyAscii) {
    TelnetSession session(door_in(folder_, "DUMB"));
    ASSERT_TRUE(session.wait_until([](const TelnetSession& s) {
        return s.data().find(kAsciiFrame + "\r\n") != std::string::npos;
    })) << session.data();
    // What came before the name arrived was drawn for the caller the door took it for.
    const std::size_t named = session.data().find(kAsciiFrame);
    session.send(on_the_wire("\rhandle\r"));
    ASSERT_TRUE(session.wait_for_text("Short Handle: ")) << session.screen_text();
    EXPECT_TRUE(plain_ascii(session.data().substr(named))) << session.data();
    EXPECT_EQ(session.data().find("\x1b[6n"), std::string::npos) << "a teletype prints it";
}

// The node the board gave lands in the name of the application filed for the caller.
TEST_F(DropFileDoor, TheNodeOfEachKindNamesTheFiledApplication) {
    struct Case {
        std::string what, node;
        TelnetOptions options;
    };
    const Case cases[] = {
        {"DOOR32.SYS line 11", "_node2_", door32()},
        {"DOOR.SYS line 4", "_node4_", on_stdio("DOOR.SYS", door_sys("GR", "30", "4"))},
        {"the n of DORINFOn.DEF", "_node5_", on_stdio("DORINFO5.DEF", dorinfo("1"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WorkFolder store;
        folder_.write("aldoran.ini", "[applications]\nfolder = " + store.path() + "\n");
        TelnetSession session(c.options);
        ASSERT_TRUE(session.wait_for_text("Press Any Key to Begin...")) << session.screen_text();
        session.send(on_the_wire("\rhandle\rshort\r"));
        ASSERT_TRUE(session.wait_for_text("Real Name: ")) << session.screen_text();
        session.hang_up();
        EXPECT_EQ(session.wait_exit(), kHungUp);
        const auto filed = store_files(store, "new", ".");
        ASSERT_EQ(filed.size(), 1u);
        EXPECT_NE(filed.begin()->first.find(c.node), std::string::npos) << filed.begin()->first;
    }
}

TEST_F(DropFileDoor, AnAnsiCallerOfEachKindGetsTheScreen) {
    const std::pair<std::string, std::string> files[] = {
        {"DOOR.SYS", door_sys("GR")},
        {"dorinfo2.def", dorinfo("1")},
    };
    for (const auto& [name, text] : files) {
        SCOPED_TRACE(name);
        TelnetSession session(on_stdio(name, text));
        ASSERT_TRUE(session.wait_for_text("Press Any Key to Begin...")) << session.screen_text();
        // A PC-ANSI caller: cursor addressing, and the frame in code page 437.
        EXPECT_NE(session.data().find("\x1b["), std::string::npos);
        EXPECT_NE(session.data().find("\xc9\xcd\xcd"), std::string::npos);
    }
}

TEST_F(DropFileDoor, AnAsciiCallerOnAPseudoTerminalGetsLinesToo) {
    folder_.write("DORINFO1.DEF", dorinfo("0"));
    SessionOptions options = program_in(folder_);
    options.argv = {build_dir_binary(), "--door32", folder_.path()};
    TerminalSession session(options);
    ASSERT_TRUE(session.wait_for_text("Press Any Key to Begin...")) << session.screen_text();
    // The board's locale says UTF-8; the caller still gets ASCII.
    EXPECT_TRUE(plain_ascii(session.output_bytes())) << session.output_bytes();
    EXPECT_NE(session.output_bytes().find(kAsciiFrame), std::string::npos);
}

// Comm type 0, and telnet with no handle (-1), as boards write it that run their doors on a
// pseudo-terminal: the caller is on the standard streams.
TEST_F(DropFileDoor, ADoor32CallerWithNoSocketKeepsTheTerminal) {
    const std::pair<std::string, std::string> links[] = {{"0", "COM1"}, {"2", "-1"}};
    for (const auto& [comm, handle] : links) {
        SCOPED_TRACE("comm type " + comm + ", handle " + handle);
        door32(comm, handle, "0", "1");
        SessionOptions options = program_in(folder_);
        options.argv = {build_dir_binary(), "-D", folder_.path() + "/door32.sys"};
        TerminalSession session(options);
        EXPECT_TRUE(session.wait_for_text(kTimeUp)) << session.screen_text();
        EXPECT_EQ(session.wait_exit(), kHungUp);
        EXPECT_NE(session.output_bytes().find("\x1b["), std::string::npos);
    }
}

// The board docs/door.md gives a recipe for: the door on a pseudo-terminal of the board's with
// TERM=xterm, its output read as code page 437 (the board's default) and every LF of it sent
// on as CR LF, and a DOOR32.SYS in a folder of the board's, written as the board writes it:
// telnet, with no socket handle.
std::string through_the_board(std::string_view output) {
    std::string shown;
    for (const char c : output) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n') {
            shown += "\r\n";
        } else if (byte < 0x80) {
            shown += c;
        } else {
            shown += terminal::utf8_glyph(byte);
        }
    }
    return shown;
}

TEST_F(DropFileDoor, ACourierRunBehindABoardThatRunsItOnAPseudoTerminal) {
    const std::string expected = application_on_a_terminal(kCourierRun);
    folder_.write("aldoran.ini", "[display]\ncharset = cp437\n");
    WorkFolder node;
    node.write("door32.sys",
               "2\r\n-1\r\n115200\r\nVelvet Board\r\n1\r\nAnn Caller\r\nannie\r\n30\r\n"
               "546\r\n1\r\n3\r\n");
    SessionOptions options = program_in(folder_);
    options.term = "xterm";
    options.argv = {build_dir_binary(), "-D", node.path() + "/door32.sys"};
    options.between = through_the_board;
    TerminalSession session(options);
    ASSERT_TRUE(session.wait_for_text("Press Any Key to Begin...")) << session.screen_text();
    // The advert's frame reaches the caller as its glyphs: the door sends the board code page
    // 437, which the board reads its doors' output as.
    EXPECT_EQ(session.cell(4, 5).text, "\u2554") << session.screen_text();
    // Every line of the title's paragraph keeps its indent: a move down by a bare LF and then a
    // column move would land in column 1 once the board has made the LF a CR LF.
    int first = 1;
    while (first <= session.rows() &&
           session.row_text(first).find("Fill in this application") == std::string::npos)
        ++first;
    ASSERT_LE(first + 2, session.rows()) << session.screen_text();
    for (int row = first; row <= first + 2; ++row) {
        EXPECT_EQ(session.row_text(row).find_first_not_of(' '), 5u) << "row " << row << ":\n"
                                                                    << session.screen_text();
    }
    session.type(kCourierRun);
    EXPECT_EQ(session.wait_exit(20s), 0) << session.screen_text();
    const std::optional<Filed> filed = the_filed_application(folder_);
    ASSERT_TRUE(filed.has_value());
    EXPECT_EQ(filed->bytes, expected);
    EXPECT_EQ(filed->ending, "complete");
}

TEST_F(DropFileDoor, AnUnusableDropFileIsOneLineAndStatus78) {
    const std::string file = folder_.path() + "/door32.sys";
    struct Case {
        std::string comm, handle, minutes, message;
    };
    const Case cases[] = {
        {"1", "7", "30", file + ", line 1: comm type 1 (serial) is not supported; use 0 or 2"},
        {"2", "x", "30", file + ", line 2: the socket handle must be a whole number, not \"x\""},
        {"2", "7", "200000000",
         file + ", line 9: the minutes left must be from 0 to 527040, not \"200000000\""},
        {"2", "7", std::string(70'000, '9'),
         file + ": too long; a drop file has at most 65536 bytes"},
    };
    for (const Case& c : cases) {
        TelnetSession session(door32(c.comm, c.handle, c.minutes));
        EXPECT_EQ(session.wait_exit(), 78) << c.message;
        EXPECT_EQ(error_line(), "aldoran: " + c.message + "\n");
        EXPECT_EQ(session.wire_bytes(), 0u) << c.message << session.data();
    }
    TelnetOptions missing = door32();
    missing.argv.back() = folder_.path() + "/nowhere/door32.sys";
    TelnetSession session(missing);
    EXPECT_EQ(session.wait_exit(), 78);
    EXPECT_EQ(error_line(), "aldoran: " + folder_.path() +
                                "/nowhere/door32.sys: cannot be read: No such file or directory\n");
}

// Sockets of the test's own, each given to the program where a caller's connection belongs.
class Sockets {
  public:
    ~Sockets() {
        for (int fd : open_)
            ::close(fd);
    }
    int keep(int fd) {
        if (fd >= 0) open_.push_back(fd);
        return fd;
    }
    int pipe_end() {
        int ends[2];
        if (::pipe(ends) != 0) return -1;
        keep(ends[1]);
        return keep(ends[0]);
    }
    int listening() {
        const int fd = keep(::socket(AF_INET, SOCK_STREAM, 0));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(fd, 1) != 0) {
            return -1;
        }
        return fd;
    }
    int unconnected() { return keep(::socket(AF_INET, SOCK_STREAM, 0)); }
    // An accepted connection whose caller has gone with a reset (SO_LINGER 0), as a port
    // scanner or a double-click leaves one before the door reads.
    int reset_by_its_caller() {
        const int listener = listening();
        sockaddr_in address{};
        socklen_t size = sizeof address;
        if (listener < 0 ||
            ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            return -1;
        }
        const int caller = ::socket(AF_INET, SOCK_STREAM, 0);
        if (::connect(caller, reinterpret_cast<sockaddr*>(&address), size) != 0) {
            ::close(caller);
            return -1;
        }
        const int accepted = keep(::accept(listener, nullptr, nullptr));
        const linger abort{1, 0};
        ::setsockopt(caller, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        ::close(caller);
        return accepted;
    }
    int datagrams() { return keep(::socket(AF_INET, SOCK_DGRAM, 0)); }

  private:
    std::vector<int> open_;
};

TEST_F(DropFileDoor, TheInheritedSocketMustBeACallersConnection) {
    Sockets sockets;
    const int pipe_end = sockets.pipe_end();
    const int listening = sockets.listening();
    const int unconnected = sockets.unconnected();
    const int datagrams = sockets.datagrams();
    const int reset = sockets.reset_by_its_caller();
    ASSERT_TRUE(pipe_end >= 0 && listening >= 0 && unconnected >= 0 && datagrams >= 0 &&
                reset >= 0);
    const std::string file = folder_.path() + "/door32.sys";
    const std::string not_a_caller = ", not a caller's connection";
    struct Case {
        std::string what;
        int given;            // put at descriptor 7 in place of the connection; -1: the connection
        std::string handle;   // what line 2 names
        std::string refusal;  // empty: the caller is served; "hang-up": the caller is gone
    };
    const Case cases[] = {
        {"a pipe", pipe_end, "7", "descriptor 7 is a pipe" + not_a_caller},
        {"a listening socket", listening, "7", "descriptor 7 is a listening socket" + not_a_caller},
        {"a socket with no peer", unconnected, "7",
         "descriptor 7 is a socket with no peer" + not_a_caller},
        {"a datagram socket", datagrams, "7",
         "descriptor 7 is a socket that is not a stream" + not_a_caller},
        {"a closed descriptor", -1, "9", "descriptor 9 is not open"},
        {"standard input (/dev/null)", -1, "0", "descriptor 0 is a device" + not_a_caller},
        {"the caller's connection", -1, "7", ""},
        {"a connection its caller reset", reset, "7", "hang-up"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TelnetOptions options = door32("2", c.handle);
        options.given_descriptor = c.given;
        TelnetSession session(options);
        if (c.refusal.empty()) {
            EXPECT_TRUE(session.wait_for_text("Press Any Key to Begin..."))
                << session.screen_text();
            continue;
        }
        if (c.refusal == "hang-up") {
            EXPECT_EQ(session.wait_exit(), kHungUp);
            EXPECT_EQ(error_line(), "");
            continue;
        }
        EXPECT_EQ(session.wait_exit(), 78);
        EXPECT_EQ(error_line(), "aldoran: " + file + ", line 2: " + c.refusal + "\n");
        EXPECT_EQ(session.wire_bytes(), 0u) << session.data();
    }
}

// A launcher that hands the door its listening socket (systemd-socket-activate without
// --accept, an inetd "wait" service), or a socket never connected, gives no caller to talk to;
// a connection whose caller reset it before the door read is a caller who hung up, and no fault
// of the launcher's.
TEST_F(DropFileDoor, OnlyASocketThatHadNoCallerOnStandardInputIsRefused) {
    Sockets sockets;
    struct Case {
        std::string what;
        int given;
        int status;
        std::string error_line;
    };
    const Case cases[] = {
        {"a listening socket", sockets.listening(), 78,
         "aldoran: standard input is a listening socket, not a caller's connection\n"},
        {"a socket never connected", sockets.unconnected(), 78,
         "aldoran: standard input is a socket with no peer, not a caller's connection\n"},
        {"a connection its caller reset", sockets.reset_by_its_caller(), kHungUp, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_GE(c.given, 0);
        TelnetOptions options = door_in(folder_);
        options.given_descriptor = c.given;
        TelnetSession session(options);
        EXPECT_EQ(session.wait_exit(), c.status);
        EXPECT_EQ(error_line(), c.error_line);
    }
    EXPECT_TRUE(store_files(folder_, "new").empty()) << "a caller gone at once left nothing";
}

}  // namespace
}  // namespace terminal_test
