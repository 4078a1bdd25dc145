#include "platform/locale.hpp"

#include <langinfo.h>

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cstring>
#include <string>

namespace platform {

void take_user_locale() {
    std::setlocale(LC_CTYPE, "");
}

bool user_locale_is_utf8(std::string_view named_locale) {
    const char* codeset = nl_langinfo(CODESET);
    if (codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0) return true;
    // A locale that is not installed leaves the C library in "C"; the name still says what the
    // terminal speaks.
    const char* taken = std::setlocale(LC_CTYPE, nullptr);
    if (taken == nullptr || named_locale.empty() || named_locale == taken) return false;
    return locale_name_says_utf8(named_locale);
}

bool locale_name_says_utf8(std::string_view name) {
    const auto dot = name.find('.');
    if (dot == std::string_view::npos) return false;
    std::string_view codeset = name.substr(dot + 1);
    codeset = codeset.substr(0, codeset.find('@'));
    std::string folded;
    for (char c : codeset) {
        if (c != '-' && c != '_') {
            folded += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    return folded == "utf8";
}

}  // namespace platform
