/*
 * Turns the command line into one action and hands control to the function that carries it out,
 * whose result becomes the exit status. Help and version print and return before the user's locale
 * is taken; the group's views and the dialogue take it first, so what they start already runs
 * under it.
 */
#include <cstdio>
#include <string_view>
#include <vector>

#include "platform/locale.hpp"
#include "questionnaire/command_line.hpp"
#include "questionnaire/group_view.hpp"
#include "questionnaire/program.hpp"

int main(int argc, char** argv) {
    // With an argc of 0 there is no program name to step over, so the range is empty instead of
    // starting past its own end.
    const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    questionnaire::CommandLine command_line;
    try {
        command_line = questionnaire::parse_command_line(arguments);
    } catch (const questionnaire::CommandLineError& error) {
        // Before the settings, the terminal or any file: a bad command line changes nothing.
        return questionnaire::refuse_command_line(error.what());
    }
    switch (command_line.action) {
        case questionnaire::Action::help:
            std::fputs(questionnaire::help_text().c_str(), stdout);
            return 0;
        case questionnaire::Action::version:
            std::fputs(questionnaire::version_text().c_str(), stdout);
            return 0;
        case questionnaire::Action::list:
        case questionnaire::Action::show:
            platform::take_user_locale();
            return questionnaire::run_group_view(command_line);
        case questionnaire::Action::run:
            break;
    }
    platform::take_user_locale();
    return questionnaire::run_program(command_line);
}
