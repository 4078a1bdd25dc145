#pragma once

#include "questionnaire/application_file.hpp"
#include "questionnaire/question_texts.hpp"
#include "questionnaire/statements.hpp"

// The chosen role's section, run from its entry in the role table: its opening, then its lines.
// Its answers go to the application file after the last question.

namespace questionnaire {

void run_role_section(Role role, Statements& run, ApplicationFile& file);

}  // namespace questionnaire
