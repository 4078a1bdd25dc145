#include "tests/terminal/private_system_log.hpp"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>

#include "tests/support/polling.hpp"

namespace terminal_test {

namespace {

// /dev as the program needs it, the log being the test's socket ($0).
constexpr const char* kPrivateDev =
    "mount -t tmpfs none /dev && mknod -m 666 /dev/null c 1 3 && mkdir /dev/pts && "
    "mount -t devpts -o newinstance,ptmxmode=0666 devpts /dev/pts && ln -s pts/ptmx /dev/ptmx && "
    "ln -s \"$0\" /dev/log && exec \"$@\"";

}  // namespace

PrivateSystemLog::PrivateSystemLog(std::string path) : path_(std::move(path)) {
    sockaddr_un address{};
    if (path_.size() >= sizeof address.sun_path) return;
    fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    address.sun_family = AF_UNIX;
    path_.copy(address.sun_path, path_.size());
    if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

PrivateSystemLog::~PrivateSystemLog() {
    if (fd_ >= 0) ::close(fd_);
    ::unlink(path_.c_str());
}

bool PrivateSystemLog::usable() const {
    return fd_ >= 0 &&
           std::system("unshare --mount --propagation private true >/dev/null 2>&1") == 0;
}

std::vector<std::string> PrivateSystemLog::around(const std::vector<std::string>& command) const {
    std::vector<std::string> argv = {"unshare", "--mount", "--propagation", "private",
                                     "/bin/sh", "-c",      kPrivateDev,     path_};
    argv.insert(argv.end(), command.begin(), command.end());
    return argv;
}

std::string PrivateSystemLog::received() {
    char message[2048];
    for (;;) {
        const ssize_t n = ::recv(fd_, message, sizeof message, MSG_DONTWAIT);
        if (n <= 0) break;
        received_.append(message, static_cast<std::size_t>(n));
        received_ += '\n';
    }
    return received_;
}

std::string PrivateSystemLog::wait_for(const std::string& text,
                                       std::chrono::milliseconds deadline) {
    test_support::eventually([&] { return received().find(text) != std::string::npos; }, deadline);
    return received_;
}

}  // namespace terminal_test
