// The DOOR32.SYS reader on any text: a file it accepts describes a link the door can use; a
// refusal is one readable line naming the file and a line of it (or the missing one).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.hpp"
#include "questionnaire/door32.hpp"

namespace {

// A last line without a newline counts as well: "" has 0 lines, "a\n" has 1 and "a\nb" has 2.
std::size_t count_lines(std::string_view text) {
    std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    if (!text.empty() && text.back() != '\n') ++lines;
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string context = "DOOR32.SYS \"" + fuzz::printable(text) + "\"";
    try {
        const questionnaire::DropFile drop = questionnaire::parse_door32(text, "DOOR32.SYS");
        const bool telnet = drop.link == questionnaire::DropFile::Link::telnet;
        FUZZ_CHECK(telnet || drop.link == questionnaire::DropFile::Link::local, context);
        // A telnet link needs a usable socket number; a local one must carry exactly -1.
        FUZZ_CHECK(telnet ? drop.socket >= 0 : drop.socket == -1,
                   context + " socket " + std::to_string(drop.socket));
        FUZZ_CHECK(count_lines(text) >= 11, context);
    } catch (const questionnaire::DropFileError& error) {
        const std::string message = error.what();
        const std::string refused = context + " refused with " + fuzz::printable(message);
        const std::string lead = "DOOR32.SYS, line ";
        // rfind from position 0 tests only the start of the message.
        FUZZ_CHECK(message.rfind(lead, 0) == 0, refused);
        const std::size_t digits_end = message.find_first_not_of("0123456789", lead.size());
        FUZZ_CHECK(digits_end != std::string::npos && digits_end > lead.size() &&
                       message.compare(digits_end, 2, ": ") == 0,
                   refused);
        // stoul is sure of a digit here and stops at the colon.
        const unsigned long line = std::stoul(message.substr(lead.size()));
        FUZZ_CHECK(line >= 1 && line <= 11, refused);
        const std::string problem = message.substr(digits_end + 2);
        FUZZ_CHECK(line <= count_lines(text) || problem.rfind("missing", 0) == 0, refused);
        // Printable ASCII only, so neither a line break nor a raw byte of the input can get into
        // the message.
        FUZZ_CHECK(std::all_of(message.begin(), message.end(),
                               [](char c) { return c >= 0x20 && c < 0x7F; }),
                   refused);
    }
    return 0;
}
