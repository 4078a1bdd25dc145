#include "platform/system_log.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {
namespace {

// A log's socket of the test's own, of either type, read only when the test says.
class LogSocket {
  public:
    explicit LogSocket(int type = SOCK_DGRAM) : type_(type) {
        path_ =
            (std::filesystem::temp_directory_path() / ("aldoran-log-" + std::to_string(::getpid())))
                .string();
        ::unlink(path_.c_str());
        fd_ = ::socket(AF_UNIX, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path_.c_str());
        bound_ = ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                 (type != SOCK_STREAM || ::listen(fd_, 4) == 0);
    }
    ~LogSocket() {
        for (const int connection : connections_)
            ::close(connection);
        ::close(fd_);
        ::unlink(path_.c_str());
    }
    const std::string& path() const { return path_; }
    bool bound() const { return bound_; }
    // The next message, or "" when none is waiting. On a stream, what the writer connections
    // have sent so far, in their order, each message up to its NUL.
    std::string next() {
        char message[4096];
        if (type_ != SOCK_STREAM) {
            const ssize_t n = ::recv(fd_, message, sizeof message, MSG_DONTWAIT);
            return n > 0 ? std::string(message, static_cast<std::size_t>(n)) : std::string();
        }
        for (int connection; (connection = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK)) >= 0;)
            connections_.push_back(connection);
        for (const int connection : connections_) {
            for (ssize_t n; (n = ::recv(connection, message, sizeof message, 0)) > 0;)
                stream_.append(message, static_cast<std::size_t>(n));
        }
        const auto end = stream_.find('\0');
        if (end == std::string::npos) return {};
        std::string first = stream_.substr(0, end);
        stream_.erase(0, end + 1);
        return first;
    }

  private:
    int type_;
    std::string path_;
    int fd_ = -1;
    bool bound_ = false;
    std::vector<int> connections_;
    std::string stream_;
};

class SystemLogOn : public ::testing::TestWithParam<int> {};

TEST_P(SystemLogOn, LinesGoToTheLogAsTheDaemonAldoranAtTheErrorLevel) {
    LogSocket log(GetParam());
    ASSERT_TRUE(log.bound());
    SystemLog first(log.path());
    {
        // One writer going away changes nothing for another.
        SystemLog second(log.path());
        second.write_line("from the second");
    }
    first.write_line("ALD.APP: No space left on device");
    // On a stream each writer has a connection of its own, read in no set order.
    std::string from_second = log.next();
    std::string line = log.next();
    if (line.ends_with("]: from the second")) std::swap(from_second, line);
    EXPECT_TRUE(from_second.ends_with("]: from the second")) << from_second;
    EXPECT_TRUE(line.starts_with("<27>")) << line;
    EXPECT_NE(line.find(" aldoran[" + std::to_string(::getpid()) + "]: "), std::string::npos)
        << line;
    EXPECT_TRUE(line.ends_with("]: ALD.APP: No space left on device")) << line;
    // A routine record goes below the troubles: daemon.notice.
    first.write_line("applications/new/A.APP: filed", SystemLog::Level::notice);
    EXPECT_TRUE(log.next().starts_with("<29>"));
}

TEST_P(SystemLogOn, ALogThatDoesNotReadDropsLinesAndNeverHoldsTheWriter) {
    LogSocket log(GetParam());
    ASSERT_TRUE(log.bound());
    SystemLog writer(log.path());
    // Far more than a socket's queue holds; a blocking writer would stop in here.
    for (int i = 0; i < 10000; ++i)
        writer.write_line("line " + std::to_string(i));
    EXPECT_EQ(log.next().substr(0, 4), "<27>") << "the first lines still arrived";
}

TEST(SystemLog, AStreamLogThatStartsAgainGetsTheNextLine) {
    std::optional<LogSocket> log(std::in_place, SOCK_STREAM);
    ASSERT_TRUE(log->bound());
    SystemLog writer(log->path());
    writer.write_line("before");
    EXPECT_TRUE(log->next().ends_with("]: before"));
    log.emplace(SOCK_STREAM);
    ASSERT_TRUE(log->bound());
    writer.write_line("after");
    EXPECT_TRUE(log->next().ends_with("]: after"));
}

INSTANTIATE_TEST_SUITE_P(Sockets, SystemLogOn, ::testing::Values(SOCK_DGRAM, SOCK_STREAM),
                         [](const auto& info) {
                             return std::string(info.param == SOCK_STREAM ? "stream" : "datagram");
                         });

}  // namespace
}  // namespace platform
