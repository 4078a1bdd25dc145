#include "platform/locale.hpp"

#include <langinfo.h>

#include <clocale>
#include <cstring>

namespace platform {

bool locale_is_utf8() {
    std::setlocale(LC_CTYPE, "");
    const char* codeset = nl_langinfo(CODESET);
    return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
}

}  // namespace platform
