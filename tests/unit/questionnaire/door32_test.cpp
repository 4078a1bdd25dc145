/*
 * Checks the DOOR32.SYS reader at two levels. parse_door32 gets text built by drop_text, so its
 * tests need no file or socket; read_door32 gets a path, so the fixture writes real files into a
 * folder of its own. Failures come as DropFileError, which the two problem helpers turn into plain
 * text for comparison. Only the disk tests open real descriptors, because read_door32 also checks
 * the socket that the file names.
 */
#include "questionnaire/door32.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace questionnaire {
namespace {

namespace fs = std::filesystem;

// A drop file as a board writes it, with the lines this program reads replaced where given.
std::string drop_text(const std::string& comm, const std::string& handle,
                      const std::string& minutes = "45", const std::string& emulation = "1",
                      const std::string& node = "3", const std::string& eol = "\n") {
    const std::string lines[] = {comm,  handle, "38400", "Board 1.0", "7", "Ann Caller",
                                 "ann", "100",  minutes, emulation,   node};
    std::string text;
    for (const std::string& line : lines)
        text += line + eol;
    return text;
}

// Gives the error's text, or "no error" when the text was accepted, so a missing refusal shows up
// as an ordinary mismatch. The path is the one that the expected messages begin with.
std::string problem(const std::string& text) {
    try {
        parse_door32(text, "/bbs/node3/door32.sys");
    } catch (const DropFileError& error) {
        return error.what();
    }
    return "no error";
}

TEST(Door32, ReadsTheLinesTheDoorNeeds) {
    // All five values differ from one another, so a mix-up of two lines cannot pass unseen.
    const DropFile telnet = parse_door32(drop_text("2", "7", "45", "1", "3"), "door32.sys");
    EXPECT_EQ(telnet.link, DropFile::Link::telnet);
    EXPECT_EQ(telnet.socket, 7);
    EXPECT_EQ(telnet.minutes_left, 45);
    EXPECT_EQ(telnet.emulation, 1);
    EXPECT_EQ(telnet.node, 3);

    // Written on DOS, with blanks around the numbers; a local caller's handle is not read.
    const DropFile local =
        parse_door32(drop_text("0", "COM1", " 10 ", "0", "12", "\r\n"), "DOOR32.SYS");
    EXPECT_EQ(local.link, DropFile::Link::local);
    EXPECT_EQ(local.minutes_left, 10);
    EXPECT_EQ(local.emulation, 0);
    EXPECT_EQ(local.node, 12);
}

TEST(Door32, AMalformedFileNamesTheLineAndTheProblem) {
    const std::string at = "/bbs/node3/door32.sys, line ";
    struct Case {
        std::string text;
        std::string message;
    };
    const Case cases[] = {
        {"", at + "1: missing; a DOOR32.SYS file has 11 lines"},
        {drop_text("1", "3"), at + "1: comm type 1 (serial) is not supported; use 0 or 2"},
        {drop_text("3", "3"), at + "1: comm type must be 0 (local) or 2 (telnet), not 3"},
        {drop_text("telnet", "3"), at + "1: the comm type must be a whole number, not \"telnet\""},
        {drop_text("2", "-4"), at + "2: the socket handle must be a whole number, not \"-4\""},
        {drop_text("2", ""), at + "2: the socket handle must be a whole number, not \"\""},
        // The line is quoted in a form that cannot act on the terminal it is shown on.
        {drop_text("2", "\x1b[2J\x7f"),
         at + "2: the socket handle must be a whole number, not \"\\x1b[2J\\x7f\""},
        {drop_text("2", "5", "lots"),
         at + "9: the minutes left must be a whole number, not \"lots\""},
        {drop_text("2", "5", "45", "ANSI"),
         at + "10: the emulation must be a whole number, not \"ANSI\""},
        {drop_text("2", "5", "45", "1", "3x"),
         at + "11: the node number must be a whole number, not \"3x\""},
        {"2\n5\n38400\nBoard\n7\nAnn\nann\n100\n45\n1\n",
         at + "11: missing; a DOOR32.SYS file has 11 lines"},
        {"2\n5\n", at + "9: missing; a DOOR32.SYS file has 11 lines"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(problem(c.text), c.message) << c.text;
}

// Gives each test a fresh folder. The process id in its name keeps test processes that run side by
// side apart, and TearDown frees the name for the next test in the same process.
class Door32File : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::path(::testing::TempDir()) / ("door32-test-" + std::to_string(getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string write(const std::string& name, const std::string& text) {
        const fs::path path = dir_ / name;
        // The temporary stream closes at the end of the statement, so the text is on disk before a
        // reader opens the file. A second write to the same name replaces the old text.
        std::ofstream(path) << text;
        return path.string();
    }

    // Hides the function of the same name above: inside the fixture's tests the argument is a path
    // to read, not the text of a drop file.
    std::string problem(const std::string& path) {
        try {
            read_door32(path);
        } catch (const DropFileError& error) {
            return error.what();
        }
        return "no error";
    }

    fs::path dir_;
};

TEST_F(Door32File, TheTelnetHandleMustBeAnOpenStreamSocket) {
    // Three kinds of descriptor are opened: a stream socket that must pass, a pipe that is no
    // socket, and a datagram socket that is one of the wrong type.
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    int datagrams[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_DGRAM, 0, datagrams), 0);

    const std::string good = write("good.sys", drop_text("2", std::to_string(pair[0])));
    EXPECT_EQ(read_door32(good).socket, pair[0]);

    // The pipe, the datagram socket and 999, a number this test never opens, must all give the
    // same message.
    for (int fd : {pipe_ends[0], datagrams[0], 999}) {
        const std::string path = write("bad.sys", drop_text("2", std::to_string(fd)));
        EXPECT_EQ(problem(path),
                  path + ", line 2: descriptor " + std::to_string(fd) + " is not an open socket");
    }
    // Closed only after the last read, since read_door32 looks at the live descriptors.
    for (int fd : {pair[0], pair[1], pipe_ends[0], pipe_ends[1], datagrams[0], datagrams[1]}) {
        close(fd);
    }
}

TEST_F(Door32File, AFolderIsSearchedForEitherCase) {
    // Comm type 0 lets the handle stay empty, and the minutes tell which file was read. The
    // upper-case file stays in place for the second read, which proves the order of preference.
    write("DOOR32.SYS", drop_text("0", "", "20"));
    EXPECT_EQ(read_door32(dir_.string()).minutes_left, 20);
    write("door32.sys", drop_text("0", "", "30"));
    EXPECT_EQ(read_door32(dir_.string() + "/").minutes_left, 30);  // lower case first
}

TEST_F(Door32File, AMissingOrUnreadableFileIsNamed) {
    const std::string missing = (dir_ / "door32.sys").string();
    EXPECT_EQ(problem(missing), missing + ": cannot be read: No such file or directory");
    // Given a folder without a drop file, the reader names the lower-case path inside it, so the
    // message is the same as for that path itself.
    EXPECT_EQ(problem(dir_.string()), missing + ": cannot be read: No such file or directory");
    // A folder named door32.sys inside the folder given opens, but cannot be read.
    fs::create_directory(dir_ / "door32.sys");
    EXPECT_EQ(problem(dir_.string()), missing + ": cannot be read: Is a directory");
}

}  // namespace
}  // namespace questionnaire
