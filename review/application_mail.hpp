#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// An application as a mail message for the group: what --show prints as its text, the file itself
// attached, and a subject that names the applicant and how the run ended. No To or From: the
// command that sends it adds them. Lines end with LF, as sendmail takes a message on its standard
// input.

namespace review {

struct ApplicationMail {
    std::string message;
    std::int64_t received = 0;  // the Date's moment, seconds since 1970-01-01 00:00 UTC
};

// The message for a file of this name (no folder) and these bytes. A filed application's name
// gives the handle, the ending and the time; any other file gives its handle line and
// `modified`, when it was last changed.
ApplicationMail application_mail(std::string_view file_name, std::string_view bytes,
                                 std::int64_t modified);

// The message as one entry of an mbox file (mboxrd): a "From " line, every line that could be
// taken for one quoted with ">", and a blank line after it.
std::string mbox_entry(const ApplicationMail& mail);

}  // namespace review
