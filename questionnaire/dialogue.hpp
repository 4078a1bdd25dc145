#pragma once

#include "questionnaire/application_file.hpp"
#include "questionnaire/settings.hpp"
#include "questionnaire/statements.hpp"

// The whole dialogue, from the title screen to the closing instructions. It ends the program
// itself and never returns; the answers go to `file`.

namespace questionnaire {

[[noreturn]] void run_dialogue(Statements& run, const Settings& settings, ApplicationFile& file);

}  // namespace questionnaire
