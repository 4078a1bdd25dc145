#include "platform/locale.hpp"

#include <langinfo.h>

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

namespace platform {

namespace {

// The locale name that decides LC_CTYPE: the first of LC_ALL, LC_CTYPE and LANG that is set and
// not empty.
std::string_view named_locale() {
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') return value;
    }
    return {};
}

}  // namespace

void take_user_locale() {
    std::setlocale(LC_CTYPE, "");
}

bool user_locale_is_utf8() {
    const char* codeset = nl_langinfo(CODESET);
    if (codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0) return true;
    // A locale that is not installed leaves the C library in "C"; the name still says what the
    // terminal speaks.
    const char* taken = std::setlocale(LC_CTYPE, nullptr);
    const std::string_view name = named_locale();
    if (taken == nullptr || name.empty() || name == taken) return false;
    return locale_name_says_utf8(name);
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
