#pragma once

#include <string>
#include <vector>

#include "review/reader_text.hpp"
#include "review/store_listing.hpp"

// The listing written out: an aligned table for a person, JSON lines for a script, and the
// count line. Reading the store is store_listing's part.

namespace review {

// The applications as an aligned table for a person at a terminal: a heading line, then one
// line per application with its received time, node, handle, real name, role, ending and
// whether it has been seen.
std::string listing_table(const std::vector<ListedApplication>& applications, ReaderGlyphs glyphs);

// The applications for scripts: one JSON object per application and per line.
std::string listing_json_lines(const std::vector<ListedApplication>& applications);

// What the whole store holds, in one line without its end, whatever the listing showed:
// "applications: 10, unseen: 4, complete: 7, still being written: 1". `tmp_path` names tmp/
// when it could not be read.
std::string count_line(const StoreListing& listing, const std::string& tmp_path);

}  // namespace review
