// The settings reader on any file: a file it accepts gives values the closing screen can show; a
// refusal is one readable line that names the file and a line the file has.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.hpp"
#include "fuzz/refusal_check.hpp"
#include "questionnaire/settings.hpp"

namespace {

bool printable_word(const std::string& s) {
    if (s.empty() || s.size() > 24) return false;
    return std::all_of(s.begin(), s.end(), [](char c) { return c > 0x20 && c < 0x7F; });
}

bool ten_digits(const std::string& s) {
    return s.size() == 10 && s.find_first_not_of("0123456789") == std::string::npos;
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
        fuzz::check_refusal(error.what(), "aldoran.ini", text, fuzz::MissingLines::never_named,
                            context);
    }
    return 0;
}
