#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "questionnaire/question_texts.hpp"

// An application file read back into its lines and the role it names, whatever bytes it holds,
// for the listing, --show and --mail.

namespace review {

// An application file read back: its lines, each of which was ended by CR LF.
struct ApplicationLines {
    std::vector<std::string> lines;
    // The last line has no CR LF: the run was stopped while the line was being written.
    bool last_line_cut = false;

    // The line at a 1-based place of the file's layout, when the file reaches it.
    std::optional<std::string_view> line(int number) const;
    // The role the role line names, when the file has that line and it names one.
    std::optional<questionnaire::Role> role() const;
};

// Splits at CR LF only: a lone CR or LF is a byte of the answer.
ApplicationLines split_application(std::string_view bytes);

// The role of a role line as the file holds it, " 1 " to " 4 ".
std::optional<questionnaire::Role> role_of_line(std::string_view line);

}  // namespace review
