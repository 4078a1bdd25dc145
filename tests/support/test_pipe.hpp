#pragma once

// A pipe for tests that hand a descriptor to the code under test and read back what it wrote.

#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace test_support {

// A pipe whose two ends are closed with the test.
struct Pipe {
    int read = -1;
    int write = -1;
    Pipe() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) == 0) {
            read = fds[0];
            write = fds[1];
        }
    }
    ~Pipe() {
        for (int fd : {read, write})
            if (fd >= 0) ::close(fd);
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    // Everything written so far, without waiting for more.
    std::string drain() const {
        std::string got;
        char bytes[65536];
        ::fcntl(read, F_SETFL, ::fcntl(read, F_GETFL) | O_NONBLOCK);
        for (ssize_t n; (n = ::read(read, bytes, sizeof bytes)) > 0;)
            got.append(bytes, static_cast<std::size_t>(n));
        return got;
    }
};

}  // namespace test_support
