// The door behind a real socket launcher (systemd-socket-activate, one door per connection, the
// connection as standard input and output) with Debian's telnet client on a pseudo-terminal.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "tests/support/polling.hpp"
#include "tests/support/text.hpp"
#include "tests/terminal/program_fixture.hpp"
#include "tests/terminal/socket_launcher.hpp"
#include "tests/terminal/telnet_session.hpp"
#include "tests/terminal/terminal_harness.hpp"

namespace terminal_test {
namespace {

using namespace std::chrono_literals;
using test_support::eventually;
using test_support::numbered;

const std::string kGeneral = "\rhandle\rshort\rreal name\r19\rstreet\rIrvine\rCA\r555\rwhere\r";

void prepare(const WorkFolder& folder) {
    folder.write("aldoran.add", read_file(fixtures_dir() + "/../../docs/sample/aldoran.add"));
}

SessionOptions telnet_to(const SocketLauncher& launcher) {
    SessionOptions options;
    options.argv = {"telnet", "127.0.0.1", std::to_string(launcher.port())};
    return options;
}

TEST(TelnetClient, ACourierRunThroughASocketLauncher) {
    const std::string run = kGeneral + "1\r" + numbered("c", 15) + "y\r";

    WorkFolder reference;
    prepare(reference);
    {
        TerminalSession session(program_in(reference));
        ASSERT_TRUE(session.wait_for_text("Press Any Key"));
        session.type(run + "\r");
        ASSERT_EQ(session.wait_exit(20s), 0) << session.screen_text();
    }

    WorkFolder folder;
    prepare(folder);
    SocketLauncher launcher(folder);
    ASSERT_TRUE(launcher.listening()) << "systemd-socket-activate did not start";
    TerminalSession client(telnet_to(launcher));
    ASSERT_TRUE(client.wait_for_text("Press Any Key to Begin...")) << client.screen_text();
    EXPECT_EQ(client.row_text(3).substr(0, 55), std::string(30, ' ') + "Aldoran Application v.1.1");
    // Drawn first as for a PC-ANSI caller, then again in UTF-8 once telnet names its terminal
    // (the TERM of its own terminal, here xterm-256color).
    EXPECT_TRUE(client.wait_for_text("╔═══")) << client.screen_text();
    client.type(run);
    ASSERT_TRUE(client.wait_for_text("WHAT TO DO WITH ALD.APP", 20s)) << client.screen_text();
    client.type("\r");
    EXPECT_TRUE(client.wait_for_text("Connection closed by foreign host.")) << client.screen_text();
    EXPECT_TRUE(eventually([&] { return launcher.door_ended(); }));
    // Kept in the door's store, as the same run at home keeps ALD.APP.
    const auto filed = store_files(folder, "new");
    ASSERT_EQ(filed.size(), 1u);
    EXPECT_TRUE(filed.begin()->first.ends_with(".complete.APP")) << filed.begin()->first;
    EXPECT_EQ(filed.begin()->second, reference.read("ALD.APP"));
}

TEST(TelnetClient, AResizeOfTheClientsWindowRepaintsAtTheNewSize) {
    WorkFolder folder;
    prepare(folder);
    SocketLauncher launcher(folder);
    ASSERT_TRUE(launcher.listening()) << "systemd-socket-activate did not start";
    TerminalSession client(telnet_to(launcher));
    ASSERT_TRUE(client.wait_for_text("Press Any Key to Begin...")) << client.screen_text();
    client.type("\rhandle\r");
    ASSERT_TRUE(client.wait_for_text("Short Handle: ")) << client.screen_text();
    client.clear_output_bytes();
    client.resize(30, 100);
    // The whole screen is sent again: the heading and the answered question with it.
    EXPECT_TRUE(client.wait_until([](const TerminalSession& s) {
        return s.output_bytes().find("GENERAL INFORMATION") != std::string::npos &&
               s.output_bytes().find("handle") != std::string::npos;
    })) << client.screen_text();
    EXPECT_EQ(client.row_text(8).substr(0, 14), "Handle: handle");
    // The caller hangs up: the door is gone at once.
    const std::optional<pid_t> door = launcher.door();
    ASSERT_TRUE(door.has_value());
    client.hang_up();
    EXPECT_TRUE(eventually([&] { return launcher.door_ended(); }, 1s));
}

}  // namespace
}  // namespace terminal_test
