#pragma once

#include <string_view>

// The user's locale, taken once at start, and whether its characters are UTF-8.

namespace platform {

// Takes the user's locale for character handling, as LC_ALL, LC_CTYPE or LANG name it. Called once,
// at the start of the program.
void take_user_locale();

// Whether the user's characters are UTF-8: the codeset of the locale taken, or, when the locale
// named (by the first of LC_ALL, LC_CTYPE and LANG that is set) could not be taken because it
// is not installed, the codeset its name gives.
bool user_locale_is_utf8(std::string_view named_locale);

// The codeset that a locale's name gives: "en_US.UTF-8", "de_DE.utf8" and "C.UTF-8@euro" are UTF-8;
// "C", "POSIX" and a name without a codeset are not.
bool locale_name_says_utf8(std::string_view name);

}  // namespace platform
