#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// An application's code page 437 text as a reader of the store sees it. What an applicant typed
// must never act on the reader's terminal, so control bytes are spelled out, not sent.

namespace review {

enum class ReaderGlyphs {
    utf8,   // the reader's locale is UTF-8: each glyph as its character
    ascii,  // any other locale: each glyph as the closest ASCII character
};

// The text with its control bytes (0x00-0x1F, 0x7F) as \xHH and its other bytes as glyphs.
std::string text_for_reader(std::string_view code_page_437, ReaderGlyphs glyphs);

// The columns that text_for_reader's result takes: one per character.
std::size_t reader_columns(std::string_view reader_text);

// The text as UTF-8 for a program to read: control bytes stay themselves (a JSON writer escapes
// them), every other byte becomes its glyph's character.
std::string utf8_of_code_page_437(std::string_view code_page_437);

}  // namespace review
