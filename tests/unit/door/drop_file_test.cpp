/*
 * Checks how a door reads the drop file a board leaves for it, first from text and then from disk.
 * The builders make a complete file of each kind, and a test changes just the lines it is about.
 * The parsing tests hand that text to parse_drop_file with a path that need not exist. The
 * DropFileOnDisk tests write it into a folder of their own and call read_drop_file, which adds the
 * search of a folder, the size limit and the check of the inherited descriptor. Refusals arrive as
 * DropFileError, whose whole message is compared.
 */
#include "door/drop_file.hpp"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace door {
namespace {

namespace fs = std::filesystem;

// A drop file's lines as a board writes them, with some replaced: {line number, text}.
using Changes = std::map<int, std::string>;

// Replaces lines by their number counted from 1, so key 9 changes lines[8], then ends each line,
// the last included, with `eol`.
std::string lines_of(std::vector<std::string> lines, const Changes& changes,
                     const std::string& eol = "\r\n") {
    // at() makes a change to a line the file does not have throw std::out_of_range and fail the
    // test. Key 0 turns into a huge index and throws as well.
    for (const auto& [line, text] : changes)
        lines.at(static_cast<std::size_t>(line - 1)) = text;
    std::string out;
    for (const std::string& line : lines)
        out += line + eol;
    return out;
}

std::string door32(const Changes& changes = {}, const std::string& eol = "\r\n") {
    return lines_of(
        {"2", "7", "38400", "Board 1.0", "7", "Ann Caller", "annie", "100", "45", "1", "3"},
        changes, eol);
}

// The 52-line form; `count` 31 gives the short one.
std::string door_sys(const Changes& changes = {}, std::size_t count = 52) {
    std::vector<std::string> lines = {"COM0:",
                                      "115200",
                                      "8",
                                      "4",
                                      "115200",
                                      "Y",
                                      "N",
                                      "Y",
                                      "Y",
                                      "Ann Caller",
                                      "Irvine, CA",
                                      "714-555-0162",
                                      "714-555-0163",
                                      "SECRET",
                                      "100",
                                      "12",
                                      "12/24/26",
                                      "2700",
                                      "45",
                                      "GR",
                                      "25",
                                      "N",
                                      "1,2,3",
                                      "1",
                                      "12/31/99",
                                      "42",
                                      "Z",
                                      "3",
                                      "7",
                                      "0",
                                      "9999",
                                      "01/01/70",
                                      "C:\\BBS",
                                      "C:\\GEN",
                                      "Sysop",
                                      "annie",
                                      "00:00",
                                      "Y",
                                      "N",
                                      "Y",
                                      "7",
                                      "0",
                                      "12/24/26",
                                      "21:15",
                                      "20:00",
                                      "999",
                                      "0",
                                      "120",
                                      "340",
                                      "A comment",
                                      "2",
                                      "5"};
    // Cut before the changes are made, so a change to a line past `count` throws in lines_of.
    lines.resize(count);
    return lines_of(lines, changes);
}

std::string dorinfo(const Changes& changes = {}, std::size_t count = 13) {
    std::vector<std::string> lines = {"Velvet Board",
                                      "Sysop",
                                      "Name",
                                      "COM1",
                                      "115200 BAUD,N,8,1",
                                      "0",
                                      "ANN",
                                      "CALLER",
                                      "Irvine, CA",
                                      "1",
                                      "100",
                                      "45",
                                      "-1"};
    lines.resize(count);
    return lines_of(lines, changes);
}

TEST(DropFile, EachKindTellsTheNodeTheMinutesAnsiAndTheName) {
    struct Case {
        std::string name, text;
        DropFile::Link link;
        // `socket` is -1 whenever the link is the standard streams, and `node` is 0 when nothing
        // tells it.
        int socket, node, minutes;
        bool ansi;
        std::string caller;
    };
    constexpr auto kInherited = DropFile::Link::inherited_socket;
    constexpr auto kStreams = DropFile::Link::standard_streams;
    const Case cases[] = {
        {"door32.sys", door32(), kInherited, 7, 3, 45, true, "annie"},
        // Local, with blanks around the numbers and Linux line ends; no alias: the real name.
        {"DOOR32.SYS", door32({{1, "0"}, {2, "COM1"}, {7, ""}, {9, " 10 "}, {10, "0"}}, "\n"),
         kStreams, -1, 3, 10, false, "Ann Caller"},
        {"door32.sys", door32({{9, "527040"}, {11, "0"}}), kInherited, 7, 0, 527040, true, "annie"},
        // Telnet with no handle, as a board writes it that runs its doors on a pseudo-terminal:
        // the caller is on the standard streams.
        {"door32.sys", door32({{2, "-1"}}), kStreams, -1, 3, 45, true, "annie"},
        {"DOOR.SYS", door_sys(), kStreams, -1, 4, 45, true, "Ann Caller"},
        {"door.sys", door_sys({{20, "NG"}, {19, "0"}}, 31), kStreams, -1, 4, 0, false,
         "Ann Caller"},
        {"DOOR.SYS", door_sys({{20, "7E"}}), kStreams, -1, 4, 45, false, "Ann Caller"},
        {"DORINFO1.DEF", dorinfo(), kStreams, -1, 1, 45, true, "ANN CALLER"},
        {"dorinfo12.def", dorinfo({{8, ""}, {10, "0"}}, 12), kStreams, -1, 12, 45, false, "ANN"},
        // A name that says nothing: the lines tell the kind; a DORINFO's node is then unknown.
        {"node4.drop", door_sys(), kStreams, -1, 4, 45, true, "Ann Caller"},
        {"node4.drop", dorinfo(), kStreams, -1, 0, 45, true, "ANN CALLER"},
        {"node4.drop", door32(), kInherited, 7, 3, 45, true, "annie"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + ": " + c.text);
        // Nothing is opened here: the path only helps to tell the kind and a DORINFO's node.
        const DropFile drop = parse_drop_file(c.text, "/bbs/temp/" + c.name);
        EXPECT_EQ(drop.link, c.link);
        EXPECT_EQ(drop.socket, c.socket);
        EXPECT_EQ(drop.node, c.node);
        EXPECT_EQ(drop.minutes_left, c.minutes);
        EXPECT_EQ(drop.ansi, c.ansi);
        EXPECT_EQ(drop.caller_name, c.caller);
    }
}

// A row's message starts at the line number; the path and the word "line" are put in front where
// it is compared.
TEST(DropFile, AMalformedFileNamesTheLineAndTheProblem) {
    struct Case {
        std::string name, text, message;
    };
    const std::string minutes = "the minutes left must be from 0 to 527040, not ";
    const Case cases[] = {
        {"door32.sys", "", "1: missing; a DOOR32.SYS file has 11 lines"},
        {"door32.sys", door32({{1, "1"}}), "1: comm type 1 (serial) is not supported; use 0 or 2"},
        {"door32.sys", door32({{1, "3"}}), "1: comm type must be 0 (local) or 2 (telnet), not 3"},
        {"door32.sys", door32({{1, "telnet"}}),
         "1: the comm type must be a whole number, not \"telnet\""},
        {"door32.sys", door32({{2, "-4"}}), "2: the socket handle must be -1 or more, not \"-4\""},
        {"door32.sys", door32({{2, ""}}), "2: the socket handle must be a whole number, not \"\""},
        // The line is quoted in a form that cannot act on the terminal it is shown on.
        {"door32.sys", door32({{2, "\x1b[2J\x7f"}}),
         "2: the socket handle must be a whole number, not \"\\x1b[2J\\x7f\""},
        {"door32.sys", door32({{9, "lots"}}),
         "9: the minutes left must be a whole number, not \"lots\""},
        {"door32.sys", door32({{9, "200000000"}}), "9: " + minutes + "\"200000000\""},
        {"door32.sys", door32({{9, "99999999999999999999999"}}),
         "9: " + minutes + "\"99999999999999999999999\""},
        {"door32.sys", door32({{9, "-1"}}), "9: " + minutes + "\"-1\""},
        {"door32.sys", door32({{10, "ANSI"}}),
         "10: the emulation must be a whole number, not \"ANSI\""},
        {"door32.sys", door32({{11, "-2"}}), "11: the node number must be 0 or more, not \"-2\""},
        {"door32.sys", "2\n5\n38400\nBoard\n7\nAnn\nann\n100\n45\n1\n",
         "11: missing; a DOOR32.SYS file has 11 lines"},
        {"door32.sys", "2\n5\n", "9: missing; a DOOR32.SYS file has 11 lines"},
        {"DOOR.SYS", door_sys({{4, "-1"}}), "4: the node number must be 0 or more, not \"-1\""},
        // Too large is not "below 0": the message gives the range that is taken.
        {"DOOR.SYS", door_sys({{4, "99999999999"}}),
         "4: the node number must be from 0 to 2147483647, not \"99999999999\""},
        {"door32.sys", door32({{2, "2147483648"}}),
         "2: the socket handle must be from -1 to 2147483647, not \"2147483648\""},
        {"DOOR.SYS", door_sys({{19, "527041"}}), "19: " + minutes + "\"527041\""},
        {"DOOR.SYS", door_sys({{20, "ANSI"}}),
         "20: the graphics mode must be GR, NG or 7E, not \"ANSI\""},
        {"DOOR.SYS", door_sys({}, 19), "20: missing; a DOOR.SYS file has 31 or 52 lines"},
        {"DORINFO1.DEF", dorinfo({{10, "yes"}}),
         "10: the graphics mode must be a whole number, not \"yes\""},
        {"DORINFO1.DEF", dorinfo({{12, "200000000"}}), "12: " + minutes + "\"200000000\""},
        {"DORINFO1.DEF", dorinfo({}, 11), "12: missing; a DORINFOn.DEF file has 12 or 13 lines"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string path = "/bbs/node3/" + c.name;
        try {
            // A normal return must fail the test as well, hence the ADD_FAILURE after it. An
            // exception of another type is not caught here and ends the test as a failure.
            parse_drop_file(c.text, path);
            ADD_FAILURE() << "accepted";
        } catch (const DropFileError& error) {
            EXPECT_EQ(error.what(), path + ", line " + c.message);
        }
    }
}

class DropFileOnDisk : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process number keeps test programs that run at the same time out of each other's
        // folders.
        dir_ = fs::path(::testing::TempDir()) / ("drop-file-test-" + std::to_string(getpid()));
        fs::create_directories(dir_);
    }
    // Runs after a failed assertion too, so the next test in this process, which gets the same
    // folder name, finds it empty.
    void TearDown() override { fs::remove_all(dir_); }

    // Replaces an existing file of that name. The stream is a temporary, flushed and closed at the
    // end of its statement, so the text is on disk before a test reads the path.
    std::string write(const std::string& name, const std::string& text) {
        const fs::path path = dir_ / name;
        std::ofstream(path) << text;
        return path.string();
    }

    // Gives the error's text, or "no error", so that a file wrongly accepted shows as a difference
    // in EXPECT_EQ.
    std::string problem(const std::string& path) {
        try {
            read_drop_file(path);
        } catch (const DropFileError& error) {
            return error.what();
        }
        return "no error";
    }

    fs::path dir_;
};

// Files are added from the last choice to the first and none is removed, so each read shows that
// the new one wins over those before it. The node tells which file was chosen: 5 and 6 come from
// the DORINFO names, 7 to 10 from the changed lines.
TEST_F(DropFileOnDisk, AFolderIsSearchedKindByKindLowerCaseFirst) {
    const std::string folder = dir_.string();
    write("DORINFO5.DEF", dorinfo());
    EXPECT_EQ(read_drop_file(folder).node, 5);
    write("dorinfo6.def", dorinfo());
    EXPECT_EQ(read_drop_file(folder).node, 6);
    write("DOOR.SYS", door_sys({{4, "7"}}));
    EXPECT_EQ(read_drop_file(folder).node, 7);
    write("door.sys", door_sys({{4, "8"}}));
    EXPECT_EQ(read_drop_file(folder).node, 8);
    write("DOOR32.SYS", door32({{1, "0"}, {11, "9"}}));
    EXPECT_EQ(read_drop_file(folder).node, 9);
    write("door32.sys", door32({{1, "0"}, {11, "10"}}));
    // A slash at the end of the folder makes no difference to the search.
    EXPECT_EQ(read_drop_file(folder + "/").node, 10);
}

TEST_F(DropFileOnDisk, AFolderWithNoneOrSeveralNodesIsRefused) {
    const std::string folder = dir_.string();
    EXPECT_EQ(problem(folder), folder +
                                   ": holds no drop file (door32.sys, door.sys or dorinfoN.def, "
                                   "in lower or upper case)");
    write("dorinfo1.def", dorinfo());
    write("dorinfo2.def", dorinfo());
    EXPECT_EQ(problem(folder), folder +
                                   "/: holds 2 DORINFOn.DEF files (dorinfo1.def, dorinfo2.def...); "
                                   "name the caller's");
    // Naming the file itself skips the search, so the second DORINFO no longer matters.
    EXPECT_EQ(read_drop_file(folder + "/dorinfo2.def").node, 2);
}

TEST_F(DropFileOnDisk, AMissingOrUnreadableFileIsNamed) {
    const std::string missing = (dir_ / "door32.sys").string();
    // The words after the path are the system's own for the error: ENOENT here, EISDIR in the last
    // check.
    EXPECT_EQ(problem(missing), missing + ": cannot be read: No such file or directory");
    // A device is read only as far as a drop file could go.
    EXPECT_EQ(problem("/dev/zero"), "/dev/zero: too long; a drop file has at most 65536 bytes");
    // A FIFO nobody writes to does not hold the door: it is read as the empty file it is.
    const std::string fifo = (dir_ / "fifo.sys").string();
    // Opening a FIFO to read normally waits for a writer, so a reader that waited would hang the
    // test here.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(problem(fifo), fifo + ", line 1: missing; a DOOR32.SYS file has 11 lines");
    // A folder named door32.sys inside the folder given is found, but cannot be read.
    fs::create_directory(dir_ / "door32.sys");
    // `missing` is the path the search finds, now a folder. It had to be absent for the first
    // check, so the folder is created last.
    EXPECT_EQ(problem(dir_.string()), missing + ": cannot be read: Is a directory");
}

// A file longer than any drop file is refused whole, never read as if it ended at the limit,
// where a number could be cut short or the lines after it lost.
TEST_F(DropFileOnDisk, AFileOverTheLongestADropFileCanBeIsRefused) {
    constexpr std::size_t kLongest = 65536;
    // The file with line `padded` lengthened so that it ends `past` bytes after the limit.
    const auto padded_to = [](std::string text, int padded, std::size_t past) {
        std::size_t at = 0;
        for (int line = 1; line < padded; ++line)
            at = text.find('\n', at) + 1;
        // node_77 has 62 bytes, so 65474 are added when `past` is 0. The padded line has to be
        // free text, so that the length alone decides.
        text.insert(at, std::string(kLongest + past - text.size(), 'x'));
        return text;
    };
    const std::string node_77 = door32({{1, "0"}, {11, "77"}});
    const std::string at_the_limit = write("door32.sys", padded_to(node_77, 4, 0));
    // Exactly 65536 bytes are still accepted.
    EXPECT_EQ(read_drop_file(at_the_limit).node, 77);
    const std::string too_long = ": too long; a drop file has at most 65536 bytes";
    // `past` is the length of the tail that falls beyond the limit: 3 bytes put the limit between
    // the two sevens of 77, and 7 bytes put it after the 4 of 45.
    const std::pair<std::string, std::string> cases[] = {
        // Cut at the limit, node 77 would be node 7, or minutes 45 four.
        {"door32.sys", padded_to(node_77, 4, std::string("7\r\n").size())},
        {"DORINFO1.DEF", padded_to(dorinfo(), 1, std::string("5\r\n-1\r\n").size())},
        // A line of 100 KB: cut, the lines after it would be missing.
        {"door32.sys", door32({{4, std::string(100'000, 'B')}})},
    };
    for (const auto& [name, text] : cases) {
        const std::string path = write(name, text);
        EXPECT_EQ(problem(path), path + too_long);
    }
}

// The descriptor an inherited-socket DOOR32.SYS names must be a caller's connection; anything
// else is named by what it is.
TEST_F(DropFileOnDisk, TheInheritedSocketMustBeACallersConnection) {
    // A connected pair of stream sockets serves as the caller's connection: it has a peer and
    // needs no network address.
    int stream[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, stream), 0);
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    int datagrams[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_DGRAM, 0, datagrams), 0);
    const int listening = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 in the zeroed address lets the kernel pick a free port. bind does not write it back,
    // so the second bind below starts from 0 too.
    ASSERT_EQ(bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listening, 1), 0);
    const int unconnected = socket(AF_INET, SOCK_STREAM, 0);
    // A number that was valid a moment ago and is free again. The system hands out the lowest free
    // number, so sockets opened below can take it; they must be closed before the loop that
    // expects it not to be open.
    const int closed = dup(pipe_ends[1]);
    close(closed);

    const std::string good = write("good.sys", door32({{2, std::to_string(stream[0])}}));
    EXPECT_EQ(read_drop_file(good).socket, stream[0]);
    // A connection its caller has reset since it was accepted: the caller is gone, and the door
    // meets that as a hang-up, not as a descriptor given wrongly.
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    socklen_t size = sizeof address;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    // Fetches the port the kernel picked, which connect needs.
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size), 0);
    const int caller = socket(AF_INET, SOCK_STREAM, 0);
    // Succeeds before accept is called, because the kernel queues the connection; one thread can
    // therefore play both ends.
    ASSERT_EQ(connect(caller, reinterpret_cast<sockaddr*>(&address), size), 0);
    const int reset = accept(listener, nullptr, nullptr);
    // Lingering on with a time of 0 makes close send a reset instead of an orderly end.
    const linger abort{1, 0};
    setsockopt(caller, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    close(caller);
    close(listener);
    const std::string gone = write("gone.sys", door32({{2, std::to_string(reset)}}));
    // This socket has lost its peer but must be accepted, while `unconnected`, which never had
    // one, is refused below.
    EXPECT_EQ(read_drop_file(gone).socket, reset);

    const std::string not_a_caller = ", not a caller's connection";
    const std::pair<int, std::string> cases[] = {
        {pipe_ends[0], "is a pipe" + not_a_caller},
        {listening, "is a listening socket" + not_a_caller},
        {unconnected, "is a socket with no peer" + not_a_caller},
        {datagrams[0], "is a socket that is not a stream" + not_a_caller},
        {closed, "is not open"},
    };
    for (const auto& [fd, what] : cases) {
        const std::string path = write("door32.sys", door32({{2, std::to_string(fd)}}));
        EXPECT_EQ(problem(path), path + ", line 2: descriptor " + std::to_string(fd) + " " + what);
    }
    for (int fd : {stream[0], stream[1], pipe_ends[0], pipe_ends[1], datagrams[0], datagrams[1],
                   listening, unconnected}) {
        close(fd);
    }
}

}  // namespace
}  // namespace door
