#pragma once

#include <string>
#include <string_view>

#include "review/reader_text.hpp"

// One application as a person reads it (--show): each answer after its question, and what the
// file's name tells.

namespace review {

// One application for a person to read: what its file name tells, when it is a filed one, then
// each answer after its question's text as the screen showed it, in the order asked, and every
// line of the file that no question accounts for.
// `extent` says whether the bytes are the whole file or only its first part.
enum class Extent { whole, first_part };
std::string application_view(std::string_view file_name, std::string_view bytes,
                             ReaderGlyphs glyphs, Extent extent = Extent::whole);

}  // namespace review
