// Stands in for the program in the crash tests: arms the crash handling as the program does,
// leaves the terminal as the program's renderer would, and then fails in the way its argument
// names.

#include <cstdlib>
#include <string_view>

#include "host/error_report.hpp"
#include "platform/console_link.hpp"
#include "platform/event_loop.hpp"
#include "platform/signal_events.hpp"
#include "platform/terminal_device.hpp"
#include "terminal/screen_renderer.hpp"
#include "terminal/terminal_profile.hpp"

namespace {

volatile long g_depth_limit = -1;  // never reached: the stack runs out first

[[gnu::noinline]] long recurse(long depth) {
    volatile char frame[1024];
    frame[0] = static_cast<char>(depth);
    if (depth == g_depth_limit) return frame[0];
    return recurse(depth + 1) + frame[0];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::string_view failure = argv[1];

    platform::SignalEvents signals;
    signals.set_crash_reports(host::crash_reports());
    const auto terminal = platform::TerminalDevice::open_console(true, true);
    if (!terminal) return 2;
    terminal->take();
    platform::EventLoop loop(signals);
    platform::PassThroughCodec codec;
    platform::ConsoleLink link(loop, {0, terminal->output_fd(), terminal->output_may_block()},
                               codec);
    terminal::RendererOptions options;
    options.profile = &terminal::profile_for_term("xterm-256color");
    terminal::ScreenRenderer view(options, terminal->size(), link);
    signals.set_crash_reset(terminal->output_fd(), view.reset_sequence(), &terminal->modes_found());
    // A scroll region, a hidden cursor and a colour, with the cursor on row 3.
    link.write("\x1b[1;24r\x1b[?25l\x1b[3;1H\x1b[94mprobe ready");

    if (failure == "stack_overflow") return static_cast<int>(recurse(0));
    if (failure == "integer_divide") {
        // Both volatile: 1 / x is folded into a comparison, with no division left to trap.
        volatile int dividend = 7;
        volatile int zero = 0;
        return dividend / zero;
    }
    if (failure == "abort") std::abort();
    if (failure == "segmentation_fault") {
        volatile int* nowhere = nullptr;
        return *nowhere;
    }
    return 2;
}
