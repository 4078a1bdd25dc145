#pragma once

namespace platform {

// Takes the user's locale for character handling; true when its codeset is UTF-8.
bool locale_is_utf8();

}  // namespace platform
