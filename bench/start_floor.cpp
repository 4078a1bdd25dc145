// The least a program does for the first screen the door shows: it clears the screen, shows the
// advert through the shell (`sh -c 'cat aldoran.add'`), prints the prompt and waits for a key. On
// a caller's socket it first sends the telnet greeting it is given (as hex) and sends each write
// at once. The start-up benchmarks measure the program against it, so it uses nothing but the C
// library and starts the shell the cheapest way there is.

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

#include "bench/floor_output.hpp"

extern char** environ;

namespace {

int hex_digit(char c) {
    return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
}

}  // namespace

int main(int argc, char** argv) {
    const int on = 1;
    // Fails on anything but a TCP socket, which is as it should be.
    ::setsockopt(1, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    if (argc > 1) {
        char greeting[256];
        std::size_t size = 0;
        for (const char* hex = argv[1]; hex[0] != '\0' && hex[1] != '\0' && size < sizeof greeting;
             hex += 2) {
            greeting[size++] = static_cast<char>(hex_digit(hex[0]) * 16 + hex_digit(hex[1]));
        }
        bench::write_all(greeting, size);
    }
    const char clear[] = "\033[H\033[2J";
    bench::write_all(clear, sizeof clear - 1);

    char sh[] = "/bin/sh", dash_c[] = "-c", command[] = "cat aldoran.add";
    char* shell_argv[] = {sh, dash_c, command, nullptr};
    pid_t pid = 0;
    if (::posix_spawn(&pid, sh, nullptr, nullptr, shell_argv, environ) != 0) return 1;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }

    const char prompt[] = "Press Any Key to Begin...";
    bench::write_all(prompt, sizeof prompt - 1);
    char key = 0;
    [[maybe_unused]] const ssize_t n = ::read(0, &key, 1);
    return 0;
}
