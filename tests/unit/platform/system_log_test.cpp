#include "platform/system_log.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace platform {
namespace {

// A log's socket of the test's own, read only when the test says.
class LogSocket {
  public:
    LogSocket() {
        path_ =
            (std::filesystem::temp_directory_path() / ("aldoran-log-" + std::to_string(::getpid())))
                .string();
        ::unlink(path_.c_str());
        fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path_.c_str());
        bound_ = ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    ~LogSocket() {
        ::close(fd_);
        ::unlink(path_.c_str());
    }
    const std::string& path() const { return path_; }
    bool bound() const { return bound_; }
    // The next message, or "" when none is waiting.
    std::string next() {
        char message[4096];
        const ssize_t n = ::recv(fd_, message, sizeof message, MSG_DONTWAIT);
        return n > 0 ? std::string(message, static_cast<std::size_t>(n)) : std::string();
    }

  private:
    std::string path_;
    int fd_ = -1;
    bool bound_ = false;
};

TEST(SystemLog, LinesGoToTheLogAsTheDaemonAldoranAtTheErrorLevel) {
    LogSocket log;
    ASSERT_TRUE(log.bound());
    SystemLog first(log.path());
    {
        // One writer going away changes nothing for another.
        SystemLog second(log.path());
        second.write_line("from the second");
    }
    first.write_line("ALD.APP: No space left on device");
    const std::string from_second = log.next();
    const std::string line = log.next();
    EXPECT_TRUE(from_second.ends_with("]: from the second")) << from_second;
    EXPECT_TRUE(line.starts_with("<27>")) << line;
    EXPECT_NE(line.find(" aldoran[" + std::to_string(::getpid()) + "]: "), std::string::npos)
        << line;
    EXPECT_TRUE(line.ends_with("]: ALD.APP: No space left on device")) << line;
}

TEST(SystemLog, ALogThatDoesNotReadDropsLinesAndNeverHoldsTheWriter) {
    LogSocket log;
    ASSERT_TRUE(log.bound());
    SystemLog writer(log.path());
    // Far more than a datagram socket's queue holds; a blocking writer would stop in here.
    for (int i = 0; i < 10000; ++i)
        writer.write_line("line " + std::to_string(i));
    EXPECT_EQ(log.next().substr(0, 4), "<27>") << "the first lines still arrived";
}

}  // namespace
}  // namespace platform
