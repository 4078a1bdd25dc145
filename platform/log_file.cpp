#include "platform/log_file.hpp"

#include <fcntl.h>

#include <cerrno>

#include "platform/posix_file_system.hpp"

namespace platform {

LogFile open_log_file(const std::string& path) {
    LogFile log;
    // Non-blocking: a FIFO with no reader fails at once instead of waiting for one, and a serial
    // port does not wait for its carrier. Only a regular file is ever written, where the flag
    // changes nothing.
    int fd;
    do {
        fd = ::open(path.c_str(),
                    O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                    0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0 && errno == ENXIO) {
        // A FIFO with no reader, or a device node with nothing behind it.
        log.facts.regular = false;
        return log;
    }
    if (fd < 0) {
        log.system_error = errno;
        return log;
    }
    log.fd.reset(fd);
    log.facts = PosixFileSystem{}.file_facts(PosixFileSystem::handle_of(fd));
    if (log.facts.failure != FileFailure::none) {
        log.system_error = log.facts.system_error;
        log.fd.reset();
    }
    return log;
}

}  // namespace platform
