#pragma once

#include "questionnaire/settings.hpp"
#include "questionnaire/statements.hpp"

namespace questionnaire {

// The whole dialogue, from the title screen to the closing instructions. It ends the program
// itself and never returns.
[[noreturn]] void run_dialogue(Statements& run, const Settings& settings);

}  // namespace questionnaire
