/*
 * Sends an operator's line to standard error or to the system log, and gives a caller one fixed
 * line when the door cannot open. The log is chosen once a descriptor known to be the caller's
 * proves to be standard error too, and the choice is never undone. So caller_is_on has to come
 * before the lines it is to divert.
 */
#include "program/operator_channel.hpp"

#include <string>

#include "platform/console_link.hpp"
#include "platform/link_codec.hpp"
#include "platform/socket.hpp"
#include "terminal/telnet_codec.hpp"

namespace program {

namespace {

constexpr std::string_view kNotSetUp = "This door is not set up correctly; please tell the sysop.";

}  // namespace

OperatorChannel::OperatorChannel(platform::EventLoop& loop) : loop_(loop), standard_error_(loop) {
    if (platform::is_stream_socket(1)) caller_is_on(1);
}

void OperatorChannel::caller_is_on(int fd) {
    if (!system_log_ && platform::same_open_file(2, fd)) system_log_.emplace();
}

void OperatorChannel::tell(std::string_view line) {
    write(line, platform::SystemLog::Level::error);
}

void OperatorChannel::note(std::string_view line) {
    write(line, platform::SystemLog::Level::notice);
}

void OperatorChannel::write(std::string_view line, platform::SystemLog::Level level) {
    if (system_log_) {
        system_log_->write_line(line, level);
        return;
    }
    std::string text = "aldoran: ";
    text += line;
    text += '\n';
    loop_.flush_outputs();
    standard_error_.write(text);
}

void tell_caller_not_set_up(platform::EventLoop& loop, int fd, CallerLine line) {
    // Nothing was negotiated: the line alone, as telnet carries it.
    terminal::TelnetCodec telnet(terminal::TelnetCodec::Start::inherited);
    // Both codecs are declared before the link, so the one it is given is destroyed after it.
    platform::PassThroughCodec as_it_is;
    platform::ConsoleLink::Descriptors descriptors;
    descriptors.input = fd;
    descriptors.output = fd;
    descriptors.output_may_block = true;
    // The cast gives both branches the type LinkCodec&.
    platform::LinkCodec& codec =
        line == CallerLine::telnet ? static_cast<platform::LinkCodec&>(telnet) : as_it_is;
    platform::ConsoleLink link(loop, descriptors, codec);
    link.write(std::string(kNotSetUp) + "\r\n");
}

}  // namespace program
