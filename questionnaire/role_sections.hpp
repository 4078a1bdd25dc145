#pragma once

#include "questionnaire/application_file.hpp"
#include "questionnaire/statements.hpp"

namespace questionnaire {

enum class Role { courier = 1, artist = 2, anarchist = 3, distribution_site = 4 };

// The chosen role's screen and questions; its answers go to the application file after the
// last question.
void run_role_section(Role role, Statements& run, ApplicationFile& file);

}  // namespace questionnaire
