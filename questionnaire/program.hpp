#pragma once

namespace questionnaire {

// Builds the runtime, runs the dialogue and ends the program; returns the exit status.
int run_program();

}  // namespace questionnaire
