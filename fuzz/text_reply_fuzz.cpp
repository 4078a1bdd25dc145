// A text reply: whatever is accepted is a piece of the reply as typed, cut at the right places.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/reply_scanner.hpp"
#include "fuzz/fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view reply(reinterpret_cast<const char*>(data), size);
    const std::optional<std::string> answer = console::scan_text_reply(reply);
    const std::string context = "reply \"" + fuzz::printable(reply) + "\"";

    const std::size_t first = reply.find_first_not_of(" \t\n");
    const bool quoted = first != std::string_view::npos && reply[first] == '"';
    if (!answer) {
        // Only something after the item can make a reply unacceptable.
        FUZZ_CHECK(quoted || reply.find(',') != std::string_view::npos, context);
        return 0;
    }
    FUZZ_CHECK(reply.find(*answer) != std::string_view::npos, context);
    if (quoted) {
        FUZZ_CHECK(answer->find('"') == std::string::npos, context);
        FUZZ_CHECK(reply.substr(first + 1).rfind(*answer, 0) == 0, context);
        return 0;
    }
    FUZZ_CHECK(answer->find(',') == std::string::npos, context);
    FUZZ_CHECK(answer->empty() || answer->back() != ' ', context);
    if (reply.find(',') == std::string_view::npos) {
        // The whole reply, less the blanks before it and the spaces after it.
        std::string whole(first == std::string_view::npos ? "" : reply.substr(first));
        whole.erase(whole.find_last_not_of(' ') + 1);
        FUZZ_CHECK(*answer == whole, context + " gave \"" + fuzz::printable(*answer) + "\"");
    }
    return 0;
}
