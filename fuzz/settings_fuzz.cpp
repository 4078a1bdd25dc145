// The settings reader on any file: a file it accepts gives values the closing screen can show; a
// refusal is one readable line that names the file and a line the file has.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.hpp"
#include "questionnaire/settings.hpp"

namespace {

bool printable_word(const std::string& s) {
    if (s.empty() || s.size() > 24) return false;
    return std::all_of(s.begin(), s.end(), [](char c) { return c > 0x20 && c < 0x7F; });
}

bool ten_digits(const std::string& s) {
    return s.size() == 10 && s.find_first_not_of("0123456789") == std::string::npos;
}

// The lines as a text reader counts them: a last line without its line end counts too.
std::size_t count_lines(std::string_view text) {
    std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    if (!text.empty() && text.back() != '\n') ++lines;
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string context = "aldoran.ini \"" + fuzz::printable(text) + "\"";
    try {
        const questionnaire::Settings s =
            questionnaire::load_settings_from_text(text, "aldoran.ini");
        FUZZ_CHECK(ten_digits(s.velvet_static_number), context);
        FUZZ_CHECK(ten_digits(s.copper_catacomb_number), context);
        FUZZ_CHECK(questionnaire::dial_up_form(s.velvet_static_number).size() == 12, context);
        FUZZ_CHECK(printable_word(s.account), context);
        FUZZ_CHECK(printable_word(s.password), context);
    } catch (const questionnaire::SettingsError& error) {
        // "aldoran.ini, line <n>: <problem>"
        const std::string message = error.what();
        const std::string refused = context + " refused with " + fuzz::printable(message);
        const std::string lead = "aldoran.ini, line ";
        FUZZ_CHECK(message.rfind(lead, 0) == 0, refused);
        const std::size_t digits_end = message.find_first_not_of("0123456789", lead.size());
        FUZZ_CHECK(digits_end != std::string::npos && digits_end > lead.size() &&
                       digits_end - lead.size() < 9 && message.compare(digits_end, 2, ": ") == 0 &&
                       message.size() > digits_end + 2,
                   refused);
        const unsigned long line = std::stoul(message.substr(lead.size()));
        FUZZ_CHECK(line >= 1 && line <= count_lines(text),
                   refused + " of " + std::to_string(count_lines(text)) + " lines");
        // One line a person can read, whatever bytes the file holds.
        FUZZ_CHECK(std::all_of(message.begin(), message.end(),
                               [](char c) { return c >= 0x20 && c < 0x7F; }),
                   refused);
    }
    return 0;
}
