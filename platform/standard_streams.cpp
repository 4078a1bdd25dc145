#include "platform/standard_streams.hpp"

#include <errno.h>
#include <poll.h>
#include <unistd.h>

#include "platform/interrupted.hpp"
#include "platform/write_fully.hpp"

namespace platform {

void StandardOutput::write(std::string_view bytes) {
    write_fully(1, bytes.data(), bytes.size());
}

std::optional<std::uint8_t> StandardInput::read_byte() {
    while (next_ == end_) {
        if (ended_) return std::nullopt;
        std::array<pollfd, 2> fds{{{0, POLLIN, 0}, {signals_.fd(), POLLIN, 0}}};
        if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) {
            ended_ = true;
            continue;
        }
        if (fds[1].revents != 0) {
            const SignalEvents::Pending pending = signals_.take();
            if (pending.terminate != 0) throw Interrupted{pending.terminate};
        }
        if (fds[0].revents == 0) continue;
        const ssize_t n = ::read(0, buffer_.data(), buffer_.size());
        if (n > 0) {
            next_ = 0;
            end_ = static_cast<std::size_t>(n);
        } else if (n == 0 || errno != EINTR) {
            ended_ = true;
        }
    }
    return static_cast<std::uint8_t>(buffer_[next_++]);
}

}  // namespace platform
