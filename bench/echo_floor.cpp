// The least a program does to echo keys on a terminal: raw mode, the cursor where the program
// waits for the first reply (row 8, column 9), then one read and one write a key, a Backspace
// echoed as "\b \b". The key-echo benchmark measures the program against it; it uses nothing
// but the C library.

#include <termios.h>
#include <unistd.h>

#include <cstddef>

#include "bench/floor_output.hpp"

int main() {
    termios modes{};
    if (::tcgetattr(0, &modes) != 0) return 1;
    ::cfmakeraw(&modes);
    if (::tcsetattr(0, TCSANOW, &modes) != 0) return 1;
    const char start[] = "\033[H\033[2J\033[8;9H";
    bench::write_all(start, sizeof start - 1);
    char keys[64];
    char echo[3 * sizeof keys];
    for (;;) {
        const ssize_t n = ::read(0, keys, sizeof keys);
        if (n <= 0) return 0;
        std::size_t size = 0;
        for (ssize_t i = 0; i < n; ++i) {
            if (keys[i] == '\x7f') {
                echo[size++] = '\b';
                echo[size++] = ' ';
                echo[size++] = '\b';
            } else {
                echo[size++] = keys[i];
            }
        }
        bench::write_all(echo, size);
    }
}
