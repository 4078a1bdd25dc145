#pragma once

#include <string>

#include "review/reader_text.hpp"
#include "review/store_listing.hpp"

namespace review {

// The listing as an aligned table for a person at a terminal: a heading line, then one line per
// application with its received time, node, handle, real name, role and ending.
std::string listing_table(const StoreListing& listing, ReaderGlyphs glyphs);

// The listing for scripts: one JSON object per application and per line.
std::string listing_json_lines(const StoreListing& listing);

}  // namespace review
