// The console link's time limits on waiting for the caller's keys.

#include "platform/console_link.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/event_loop.hpp"
#include "platform/link_codec.hpp"
#include "platform/signal_events.hpp"

namespace platform {
namespace {

using namespace std::chrono_literals;
using Clock = EventLoop::Clock;
using TimeUp = ConsoleLink::TimeUp;

// A link whose protocol is the byte 'p', which carries no key.
class ProtocolByteCodec final : public LinkCodec {
  public:
    void decode(std::string_view received, Decoded& out) override {
        for (const char c : received)
            if (c != 'p') out.keys += c;
    }
    void encode(std::string_view bytes, std::string& out) override { out.append(bytes); }
};

class TimeLimits : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds_), 0);
        link_ = std::make_unique<ConsoleLink>(loop_, ConsoleLink::Descriptors{fds_[0], fds_[0]},
                                              codec_);
    }
    void TearDown() override {
        link_.reset();
        ::close(fds_[0]);
        ::close(fds_[1]);
    }

    void limit(std::optional<std::chrono::milliseconds> idle,
               std::optional<Clock::time_point> end_of_call) {
        link_->set_time_limits({idle, end_of_call, [this](TimeUp why) { told_.push_back(why); }});
    }

    SignalEvents signals_;
    EventLoop loop_{signals_};
    ProtocolByteCodec codec_;
    int fds_[2] = {-1, -1};
    std::unique_ptr<ConsoleLink> link_;
    std::vector<TimeUp> told_;
};

TEST_F(TimeLimits, NoLimitsNeverRunOut) {
    EXPECT_FALSE(link_->input_deadline().has_value());
    EXPECT_FALSE(link_->time_up());
    limit(std::nullopt, std::nullopt);
    EXPECT_FALSE(link_->input_deadline().has_value());
    EXPECT_FALSE(link_->time_up());
}

TEST_F(TimeLimits, TheEarlierLimitCountsAndIsToldOnce) {
    const auto in_an_hour = Clock::now() + 1h;
    limit(2h, in_an_hour);
    EXPECT_EQ(link_->input_deadline(), in_an_hour);
    EXPECT_FALSE(link_->time_up());

    limit(1h, Clock::now() - 1s);  // the caller's time is over already
    EXPECT_TRUE(link_->time_up());
    EXPECT_TRUE(link_->time_up());
    EXPECT_EQ(told_, std::vector<TimeUp>{TimeUp::end_of_call});
}

TEST_F(TimeLimits, IdleTimeCountsFromTheLastKey) {
    limit(1h, std::nullopt);
    const auto first = link_->input_deadline();
    ASSERT_TRUE(first.has_value());
    std::this_thread::sleep_for(5ms);
    std::string keys;
    ASSERT_EQ(::write(fds_[1], "ppp", 3), 3);
    ASSERT_TRUE(link_->receive(keys));
    EXPECT_EQ(link_->input_deadline(), first) << "protocol bytes alone are no key";
    ASSERT_EQ(::write(fds_[1], "pk", 2), 2);
    ASSERT_TRUE(link_->receive(keys));
    EXPECT_EQ(keys, "k");
    EXPECT_GT(link_->input_deadline(), first);

    limit(0ms, std::nullopt);
    EXPECT_TRUE(link_->time_up());
    EXPECT_EQ(told_, std::vector<TimeUp>{TimeUp::idle});
}

// A link whose protocol answers each 'q' with 'r'.
class AnsweringCodec final : public LinkCodec {
  public:
    void decode(std::string_view received, Decoded& out) override {
        for (const char c : received)
            if (c == 'q') out.replies += 'r';
    }
    void encode(std::string_view bytes, std::string& out) override { out.append(bytes); }
};

// At the end the link says it sends no more and reads to the far end's close: a request it
// can no longer answer neither stops the reading nor counts as the far end hanging up.
TEST(ConsoleLinkFinish, ReadsToTheFarEndsCloseWhateverItAsks) {
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    SignalEvents signals;
    EventLoop loop{signals};
    AnsweringCodec codec;
    ConsoleLink link(loop, ConsoleLink::Descriptors{fds[0], fds[0]}, codec);
    // More than one read takes, with a request to answer in the first.
    const std::string sent = "q" + std::string(60 * 1024, 'x');
    ASSERT_EQ(::write(fds[1], sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
    ::close(fds[1]);
    link.finish(Clock::now() + 10s);
    char byte = 0;
    EXPECT_EQ(::recv(fds[0], &byte, 1, MSG_DONTWAIT), 0) << "read to the end";
    EXPECT_FALSE(loop.hung_up());
    ::close(fds[0]);
}

}  // namespace
}  // namespace platform
