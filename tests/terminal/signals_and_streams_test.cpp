// The program between its waits and the world: resizes at any moment, stop and continue, a
// terminal that stops reading, a reader that goes away, standard streams that are closed or
// non-blocking, and a command's process group at the end.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/polling.hpp"
#include "tests/terminal/program_fixture.hpp"
#include "tests/terminal/terminal_harness.hpp"

extern char** environ;

namespace terminal_test {
namespace {

using namespace std::chrono_literals;
using test_support::eventually;

const std::string kTitleWait = "Press Any Key to Begin...";
const std::string kGeneral = "hh\rsh\rreal\r19\rst\rci\rsa\rph\rwh\r";

bool wait_for_title(TerminalSession& session) {
    return session.wait_until([](const TerminalSession& s) {
        return s.cursor_visible() && s.screen_text().find(kTitleWait) != std::string::npos;
    });
}

bool at_first_question(const TerminalSession& s) {
    return s.cursor_visible() && s.row_text(8).starts_with("Handle: ");
}

bool raw(const termios& modes) {
    return (modes.c_lflag & (ICANON | ECHO | ISIG)) == 0;
}

// An executable script in the folder; its path.
std::string script(const WorkFolder& folder, const std::string& name, const std::string& body) {
    folder.write(name, "#!/bin/sh\n" + body + "\n");
    const std::string path = folder.path() + "/" + name;
    ::chmod(path.c_str(), 0755);
    return path;
}

TEST(Resize, BeforeTheFirstScreenIsDrawnAfterwards) {
    WorkFolder folder;
    folder.write("aldoran.add", "Join us!\r\n");
    TerminalSession session(program_in(folder));
    // At once, and without reading: the program is still starting.
    for (int i = 0; i < 5; ++i) {
        session.resize(i % 2 == 0 ? 30 : 25, i % 2 == 0 ? 100 : 80);
        ::usleep(2'000);
    }
    ASSERT_TRUE(wait_for_title(session)) << session.screen_text();
    EXPECT_FALSE(session.exited());
    session.type("\r");
    EXPECT_TRUE(session.wait_until(at_first_question)) << session.screen_text();
}

TEST(Resize, WhileAReplyIsTypedRedrawsItAndTheReplyGoesOn) {
    WorkFolder folder;
    folder.write("aldoran.add", "Join us!\r\n");
    TerminalSession session(program_in(folder));
    ASSERT_TRUE(wait_for_title(session));
    session.type("\rDar");
    ASSERT_TRUE(session.wait_until([](const TerminalSession& s) {
        return s.row_text(8).starts_with("Handle: Dar") && s.cursor_col() == 12;
    }));
    session.clear_output_bytes();
    session.resize(30, 100);
    ASSERT_TRUE(session.wait_until([](const TerminalSession& s) {
        return !s.output_bytes().empty() && s.row_text(8).starts_with("Handle: Dar") &&
               s.cursor_row() == 8 && s.cursor_col() == 12;
    })) << session.screen_text();
    session.type("k\r");
    EXPECT_TRUE(session.wait_until([](const TerminalSession& s) {
        return s.cursor_row() == 9 && s.cursor_visible();
    })) << session.screen_text();
    EXPECT_TRUE(session.row_text(8).starts_with("Handle: Dark")) << session.screen_text();
}

// The first child of a process, from /proc; 0 while it has none.
pid_t first_child(pid_t pid) {
    const std::string id = std::to_string(pid);
    std::ifstream children("/proc/" + id + "/task/" + id + "/children");
    pid_t child = 0;
    return children >> child ? child : 0;
}

// Under an interactive shell, which continues a stopped job on fg.
TEST(StopAndContinue, GiveTheTerminalBackAndTakeItAgainWithARepaint) {
    WorkFolder folder;
    folder.write("aldoran.add", "Join us!\r\n");
    SessionOptions options = program_in(folder);
    options.argv = {"/bin/sh", "-i"};
    options.env.emplace_back("PS1", "shell> ");
    TerminalSession session(options);
    ASSERT_TRUE(session.wait_for_text("shell> ")) << session.screen_text();
    session.type("'" + build_dir_binary() + "'\r");
    ASSERT_TRUE(wait_for_title(session)) << session.screen_text();
    const pid_t program = first_child(session.pid());
    ASSERT_GT(program, 0);
    session.type("\r");
    ASSERT_TRUE(session.wait_until(at_first_question));
    ASSERT_TRUE(raw(session.child_terminal_modes()));

    ASSERT_EQ(::kill(program, SIGTSTP), 0);
    ASSERT_TRUE(eventually([&] { return process_state(program) == 'T'; })) << "it did not stop";
    const termios stopped = session.child_terminal_modes();
    EXPECT_TRUE(stopped.c_lflag & ICANON);
    EXPECT_TRUE(stopped.c_lflag & ECHO);
    EXPECT_TRUE(stopped.c_lflag & ISIG);
    EXPECT_TRUE(session.wait_until([](const TerminalSession& s) {
        return s.cursor_visible() && s.screen_text().find("Stopped") != std::string::npos;
    })) << session.screen_text();

    session.clear_output_bytes();
    session.type("fg\r");
    ASSERT_TRUE(session.wait_until([](const TerminalSession& s) {
        return s.output_bytes().find("Handle: ") != std::string::npos && at_first_question(s) &&
               s.screen_text().find("Stopped") == std::string::npos;
    })) << "no repaint after the continue\n"
        << session.screen_text();
    EXPECT_TRUE(raw(session.child_terminal_modes()));
    session.type("Dark\r");
    EXPECT_TRUE(session.wait_until([](const TerminalSession& s) {
        return s.row_text(8).starts_with("Handle: Dark") && s.cursor_row() == 9;
    })) << session.screen_text();
}

// Leading a session of its own, as under telnetd or sshd with no shell: a stop would be for ever.
TEST(StopAndContinue, AStopThatNobodyWouldContinueIsIgnored) {
    WorkFolder folder;
    folder.write("aldoran.add", "Join us!\r\n");
    TerminalSession session(program_in(folder));
    ASSERT_TRUE(wait_for_title(session));
    session.type("\r");
    ASSERT_TRUE(session.wait_until(at_first_question));
    ASSERT_EQ(::kill(session.pid(), SIGTSTP), 0);
    session.type("Dark\r");
    EXPECT_TRUE(session.wait_until([](const TerminalSession& s) {
        return s.row_text(8).starts_with("Handle: Dark") && s.cursor_row() == 9;
    })) << "state "
        << process_state(session.pid()) << "\n"
        << session.screen_text();
    EXPECT_TRUE(raw(session.child_terminal_modes()));
}

TEST(TerminalThatStopsReading, StillLetsATerminatingSignalEndTheRun) {
    WorkFolder folder;
    SessionOptions options = program_in(folder);
    // An advert that never ends, each line different, so every screen costs many bytes.
    options.env.emplace_back(
        "COMSPEC",
        script(folder, "flood",
               "exec awk 'BEGIN { for (i = 0; ; i++) printf \"\\033[3%dm%078d\\n\", i % 8, i }'"));
    TerminalSession session(options);
    ASSERT_TRUE(session.wait_until([](const TerminalSession& s) {
        return s.screen_text().find("0000") != std::string::npos;
    }));
    // Nothing is read from here on: the terminal's buffer fills and the program's writes stall.
    ::sleep(3);
    ASSERT_EQ(::kill(session.pid(), SIGTERM), 0);
    EXPECT_TRUE(eventually(
        [&] {
            const char state = process_state(session.pid());
            return state == 'Z' || state == 0;
        },
        4s))
        << "the signal waited for the terminal to read";
    EXPECT_TRUE(session.child_terminal_modes().c_lflag & ICANON) << "modes not given back";
    EXPECT_EQ(session.wait_exit(), 128 + SIGTERM);
}

TEST(ReaderOfTheOutput, GoingAwayEndsTheRunAsAHangUp) {
    WorkFolder folder;
    folder.write("aldoran.add", "Join us!\r\n");
    SessionOptions options = program_in(folder);
    // As after quitting a pager: the reader takes the first byte and is gone.
    options.argv = {"/bin/sh", "-c", "{ \"$0\"; echo $? >status; } | head -c 1 >/dev/null",
                    build_dir_binary()};
    TerminalSession session(options);
    ::usleep(300'000);
    // Each reply makes the program write again, to nobody now.
    for (const char* reply : {"\r", "hh\r", "sh\r", "real\r"}) {
        if (folder.read("status")) break;
        session.type(reply);
        ::usleep(100'000);
    }
    EXPECT_TRUE(eventually([&] { return folder.read("status").has_value(); }))
        << "the program went on writing to nobody";
    EXPECT_EQ(folder.read("status"), std::to_string(128 + SIGHUP) + "\n");
    session.wait_exit();
    EXPECT_TRUE(session.child_terminal_modes().c_lflag & ICANON);
}

class CommandOnInheritedStreams : public ::testing::TestWithParam<bool> {};

// With keys from the terminal the command shares the program's process group, the terminal's
// foreground, so what it started is found by parentage; without, the command leads a group.
TEST_P(CommandOnInheritedStreams, IsStoppedWithWhatItStarted) {
    const bool keys_from_terminal = GetParam();
    WorkFolder folder;
    SessionOptions options = program_in(folder);
    // Started from a shell that stays, as from a login shell: the program leads no session
    // whose end would hang up the command for it.
    options.argv = {"/bin/sh", "-c",
                    keys_from_terminal ? "\"$0\" </dev/tty & echo $! >program.pid; wait; sleep 30"
                                       : "\"$0\" & echo $! >program.pid; wait; sleep 30",
                    build_dir_binary()};
    options.stdin_from_pty = keys_from_terminal;
    if (!keys_from_terminal) options.stdin_bytes = "";
    options.stdout_to_pty = false;
    options.stdout_file = folder.path() + "/.stdout";
    options.env.emplace_back("COMSPEC",
                             script(folder, "leaves_one", "sleep 30 & echo $! >sleeper.pid\nwait"));
    TerminalSession session(options);
    auto pid_in = [&](const std::string& name) -> pid_t {
        const auto text = folder.read(name);
        return text && text->ends_with("\n") ? std::stoi(*text) : 0;
    };
    ASSERT_TRUE(
        eventually([&] { return pid_in("program.pid") != 0 && pid_in("sleeper.pid") != 0; }));
    const pid_t program = pid_in("program.pid");
    const pid_t sleeper = pid_in("sleeper.pid");
    auto ended = [](pid_t pid) {
        const char state = process_state(pid);
        return state == 'Z' || state == 0;
    };
    ASSERT_EQ(::kill(program, SIGTERM), 0);
    ASSERT_TRUE(eventually([&] { return ended(program); }));
    EXPECT_TRUE(eventually([&] { return ended(sleeper); }, 3s))
        << "the command's own child outlived the program";
    ::kill(sleeper, SIGKILL);
}

INSTANTIATE_TEST_SUITE_P(KeysFromTheTerminalOrNot, CommandOnInheritedStreams, ::testing::Bool());

TEST(ClosedStandardOutput, IsNullForTheProgramAndItsCommand) {
    WorkFolder folder;
    SessionOptions options = program_in(folder);
    options.argv = {"/bin/sh", "-c", "exec \"$0\" >&-", build_dir_binary()};
    options.stdin_from_pty = false;
    options.stdin_bytes = "";
    options.env.emplace_back(
        "COMSPEC", script(folder, "where", "fd=$(readlink /proc/$$/fd/1); echo \"$fd\" >where"));
    TerminalSession session(options);
    EXPECT_EQ(session.wait_exit(), 62) << "Input past end of file";
    EXPECT_EQ(folder.read("where"), "/dev/null\n")
        << "a descriptor the program opened took standard output's number";
}

TEST(RedirectedOutput, HoldsTheCommandsBytesWhereTheCommandRan) {
    WorkFolder folder;
    folder.write("aldoran.add", "Join us!\r\n");
    const RedirectedRun run = run_redirected(folder, "\r");
    const auto title = run.output.find("Aldoran Application");
    const auto advert = run.output.find("Join us!");
    const auto prompt = run.output.find(kTitleWait);
    ASSERT_NE(title, std::string::npos) << run.output;
    ASSERT_NE(prompt, std::string::npos) << run.output;
    EXPECT_LT(title, advert) << run.output;
    EXPECT_LT(advert, prompt) << run.output;
}

// The program on two pipes that its parent made non-blocking, with an output pipe of one page
// that is read only after a while: every byte still arrives, in order.
std::string run_on_non_blocking_pipes(const WorkFolder& folder, const std::string& input,
                                      int& status) {
    int in[2];
    int out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return "no pipes";
    ::fcntl(out[1], F_SETPIPE_SZ, 4096);
    for (int fd : {in[0], out[1]})
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addchdir_np(&actions, folder.path().c_str());
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    const std::string binary = build_dir_binary();
    char* argv[] = {const_cast<char*>(binary.c_str()), nullptr};
    std::string term = "TERM=xterm-256color";
    std::string locale = "LC_ALL=C.UTF-8";
    char* env[] = {term.data(), locale.data(), nullptr};
    pid_t pid = 0;
    const int error = ::posix_spawn(&pid, binary.c_str(), &actions, &attributes, argv, env);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(in[0]);
    ::close(out[1]);
    if (error != 0) return "no start";
    // The replies in pieces, so the program meets an empty pipe between them.
    for (std::size_t at = 0; at < input.size(); at += 7) {
        const std::string piece = input.substr(at, 7);
        if (::write(in[1], piece.data(), piece.size()) != static_cast<ssize_t>(piece.size())) break;
        ::usleep(2'000);
    }
    ::close(in[1]);
    ::usleep(200'000);  // the output pipe is full by now
    std::string output;
    char bytes[4096];
    for (ssize_t n; (n = ::read(out[0], bytes, sizeof bytes)) > 0;)
        output.append(bytes, static_cast<std::size_t>(n));
    ::close(out[0]);
    ::waitpid(pid, &status, 0);
    return output;
}

TEST(NonBlockingStandardStreams, LoseNoByteAndMissNoReply) {
    WorkFolder folder;
    folder.write("aldoran.add", "Join us!\r\n");
    // Every role that is none asks again: output to spare.
    std::string input = "\r" + kGeneral;
    for (int i = 0; i < 200; ++i)
        input += "x\r";
    input += "5\r";
    const RedirectedRun blocking = run_redirected(folder, input);
    ASSERT_GT(blocking.output.size(), 4096U) << "the output must overflow the pipe";
    ::unlink((folder.path() + "/ALD.APP").c_str());
    int status = -1;
    const std::string output = run_on_non_blocking_pipes(folder, input, status);
    EXPECT_EQ(output, blocking.output);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), blocking.status);
}

}  // namespace
}  // namespace terminal_test
