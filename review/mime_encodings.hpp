#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The pieces of a mail message that must cross any relay unchanged: everything they give is
// printable ASCII in lines of at most 78 characters, each ended by a bare LF, as sendmail takes a
// message on its standard input.

namespace review {

// Bytes as base64 in lines of 76 characters, the lines separated by LF (none after the last).
std::string base64_lines(std::string_view bytes);

// UTF-8 text whose lines end with LF as quoted-printable. A line that would begin with "." or
// "From " begins with an escape instead, so no line reaches a careless sendmail or an mbox reader
// as the end of the message or the start of the next.
std::string quoted_printable(std::string_view text);

// "Field: value" and its LF for an unstructured header field (Subject). A word that is not
// printable ASCII, or could be taken for an encoded word, goes in RFC 2047 encoded words (UTF-8,
// Q); the line is folded where it would pass 78 characters.
std::string unstructured_field(std::string_view field, std::string_view utf8_value);

// The Content-Disposition field of an attachment with this file name (UTF-8): a quoted name when
// it is printable ASCII, else RFC 2231's percent-encoded form, in pieces that fit the lines.
std::string attachment_disposition(std::string_view utf8_file_name);

// The moment as RFC 5322 writes it, in UTC: "Fri, 25 Dec 2026 21:05:43 +0000".
std::string mail_date(std::int64_t seconds);

// The moment as an mbox file's "From " line writes it, in UTC: "Fri Dec 25 21:05:43 2026".
std::string mbox_date(std::int64_t seconds);

}  // namespace review
