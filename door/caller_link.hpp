#pragma once

#include <memory>
#include <optional>
#include <string>

#include "door/drop_file.hpp"
#include "platform/console_link.hpp"
#include "terminal/terminal_view.hpp"

// The caller's side of a door run: whether the program runs as a door, the caller's socket
// found and held as the board gave it, the view swapped once the caller names its terminal, and
// the caller's line when time runs out. Reading the drop file is drop_file's part.

namespace door {

// A caller's connection that stands for the console: a stream socket on standard input and
// output, or the one a DOOR32.SYS file names. Its flags stay as the board gave them (the board
// goes on using the socket after its door, or after the door dies): the link reads and writes it
// without waiting per call instead. Small writes are sent at once while the program runs, and
// the socket is put back to hold them afterwards.
class CallerSocket {
  public:
    CallerSocket(int input, int output, bool negotiated);
    ~CallerSocket();
    CallerSocket(const CallerSocket&) = delete;
    CallerSocket& operator=(const CallerSocket&) = delete;

    int input() const { return input_; }
    int output() const { return output_; }
    // The board has negotiated telnet with the caller already.
    bool negotiated() const { return negotiated_; }

  private:
    int input_;
    int output_;
    bool negotiated_;
    bool delayed_sends_ = false;  // the socket held small writes back until it was given us
};

// Whether standard input and output are a caller's connection (an inetd-style start).
bool standard_streams_are_a_socket();

// The caller's socket, if the program was started on one.
std::unique_ptr<CallerSocket> find_caller_socket(const std::optional<DropFile>& drop);

// Whether the program runs as a board's door: started with a drop file, or on a caller's socket.
bool runs_as_door(const std::optional<DropFile>& drop);

// The line shown to the caller when a time limit ends the run.
std::string time_up_notice(platform::ConsoleLink::TimeUp why);

// A view that can be swapped for another once the far end names its terminal. The screen
// model keeps this one; every call, of Display's and of TerminalView's, goes to the view of the
// moment (a method added there must be passed on here too).
class ReplaceableView final : public terminal::TerminalView {
  public:
    explicit ReplaceableView(std::unique_ptr<terminal::TerminalView> view)
        : view_(std::move(view)) {}

    // The new view starts with nothing assumed about the terminal: the next present draws all.
    void replace(std::unique_ptr<terminal::TerminalView> view, platform::TerminalSize size) {
        view_ = std::move(view);
        view_->resize(size);
    }

    void present(const terminal::Frame& frame) override { view_->present(frame); }
    void bell() override { view_->bell(); }
    void rows_leaving(const terminal::Frame& frame) override { view_->rows_leaving(frame); }
    void resize(platform::TerminalSize size) override { view_->resize(size); }
    void write_through(const terminal::Frame& frame, std::string_view text) override {
        view_->write_through(frame, text);
    }
    void show_aside(const terminal::Frame& frame, std::string_view text) override {
        view_->show_aside(frame, text);
    }
    void release() override { view_->release(); }
    std::string reset_sequence() const override { return view_->reset_sequence(); }

  private:
    std::unique_ptr<terminal::TerminalView> view_;
};

}  // namespace door
