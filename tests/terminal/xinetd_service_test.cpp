// The xinetd service that docs/door.md gives, run by a real xinetd: a caller's telnet client
// answers a whole application, and the door, started as the service's user in its folder, files
// it in the folder's store. The service is taken from door.md itself, so the guide stays true;
// only the port, the address, the user and the paths are put in for the test.

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/child_process.hpp"
#include "tests/support/polling.hpp"
#include "tests/support/text.hpp"
#include "tests/terminal/door_fixture.hpp"
#include "tests/terminal/program_fixture.hpp"
#include "tests/terminal/terminal_harness.hpp"

namespace terminal_test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using test_support::eventually;
using test_support::stripped;

// The block of door.md that opens with "service aldoran", or empty.
std::string documented_service() {
    const std::string guide = read_file(fixtures_dir() + "/../../docs/door.md");
    const std::string opening = "```\nservice aldoran\n";
    const auto start = guide.find(opening);
    if (start == std::string::npos) return {};
    const auto body = start + 4;
    const auto end = guide.find("\n```", body);
    return end == std::string::npos ? std::string() : guide.substr(body, end + 1 - body);
}

// Gives the attribute `name` the value `value` where the guide gives it `documented`; false when
// the guide has no such line, so that a changed guide is noticed rather than tested unchanged.
bool put_in(std::string& service, const std::string& name, const std::string& documented,
            const std::string& value) {
    std::istringstream lines(service);
    std::string line, result;
    bool found = false;
    while (std::getline(lines, line)) {
        const auto equals = line.find('=');
        if (equals != std::string::npos && stripped(line.substr(0, equals)) == name &&
            stripped(line.substr(equals + 1)) == documented) {
            line = "\t" + name + " = " + value;
            found = true;
        }
        result += line + "\n";
    }
    service = result;
    return found;
}

// xinetd in the foreground with the one service, its own messages in a file; stopped with
// everything it started.
class Xinetd {
  public:
    Xinetd(const std::string& config, const std::string& log)
        : log_(log), xinetd_(started({"xinetd", "-dontfork", "-f", config, "-filelog", log})) {}

    bool working(std::chrono::milliseconds deadline = 10s) const {
        return eventually(
            [this] {
                return read_file(log_).find("Started working: 1 available service") !=
                       std::string::npos;
            },
            deadline);
    }
    std::string messages() const { return read_file(log_); }

  private:
    static test_support::ChildStart started(std::vector<std::string> argv) {
        test_support::ChildStart start;
        start.argv = std::move(argv);
        start.environment = test_support::inherited_environment();
        return start;
    }

    std::string log_;
    test_support::ChildProcess xinetd_;
};

TEST(XinetdService, TheDocumentedServiceFilesACallersApplicationAsItsUser) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "xinetd starts a service as its user only when it runs as root";
    }
    const passwd* user = ::getpwnam("nobody");
    const group* user_group = ::getgrnam("nogroup");
    ASSERT_NE(user, nullptr);
    ASSERT_NE(user_group, nullptr);

    // The door's folder is the service user's; the program is copied where that user can reach
    // it, wherever the build folder is.
    WorkFolder door_folder;
    prepare(door_folder);
    ASSERT_EQ(::chown(door_folder.path().c_str(), user->pw_uid, user_group->gr_gid), 0);
    WorkFolder program_folder;
    ASSERT_EQ(::chmod(program_folder.path().c_str(), 0755), 0);
    const std::string program = program_folder.path() + "/aldoran";
    fs::copy_file(build_dir_binary(), program);
    WorkFolder xinetd_folder;

    std::string service = documented_service();
    ASSERT_FALSE(service.empty()) << "door.md has no block that opens with \"service aldoran\"";
    const int port = free_loopback_port();
    ASSERT_TRUE(put_in(service, "port", "2323", std::to_string(port))) << service;
    ASSERT_TRUE(put_in(service, "user", "aldoran", "nobody")) << service;
    ASSERT_TRUE(put_in(service, "group", "aldoran", "nogroup")) << service;
    ASSERT_TRUE(put_in(service, "server_args", "-C /var/lib/aldoran /usr/bin/aldoran",
                       "-C " + door_folder.path() + " " + program))
        << service;
    service.insert(service.find("{\n") + 2, "\tbind = 127.0.0.1\n");
    xinetd_folder.write("aldoran", service);

    Xinetd xinetd(xinetd_folder.path() + "/aldoran", xinetd_folder.path() + "/log");
    ASSERT_TRUE(xinetd.working()) << xinetd.messages();

    SessionOptions telnet;
    telnet.argv = {"telnet", "127.0.0.1", std::to_string(port)};
    TerminalSession client(telnet);
    ASSERT_TRUE(client.wait_for_text("Press Any Key to Begin...")) << client.screen_text();
    // The closing screen's Enter after it shows: keys typed before are the advert command's.
    const std::string closing_enter = "\r";
    const std::string run = kCourierRun.substr(0, kCourierRun.size() - closing_enter.size());
    client.type(run);
    ASSERT_TRUE(client.wait_for_text("WHAT TO DO WITH ALD.APP", 20s)) << client.screen_text();
    client.type(closing_enter);
    EXPECT_TRUE(client.wait_for_text("Connection closed by foreign host.")) << client.screen_text();

    // Filed complete, as the same keys leave ALD.APP at home, by the service's user.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    std::optional<Filed> filed;
    while (!(filed = the_filed_application(door_folder)) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(filed.has_value()) << xinetd.messages();
    EXPECT_EQ(filed->ending, "complete");
    EXPECT_EQ(filed->bytes, application_on_a_terminal(kCourierRun));
    const std::string path =
        door_folder.path() + "/applications/new/" + store_files(door_folder, "new").begin()->first;
    struct stat owner {};
    ASSERT_EQ(::stat(path.c_str(), &owner), 0);
    EXPECT_EQ(owner.st_uid, user->pw_uid);
}

}  // namespace
}  // namespace terminal_test
