/*
 * Turns the arguments into one action and hands it over: the help and version texts are printed
 * here, the store's actions go to run_group_view and the dialogue to run_program, whose results
 * become the exit status.
 */
#include <cstdio>
#include <string_view>
#include <vector>

#include "platform/locale.hpp"
#include "program/command_line.hpp"
#include "program/group_view.hpp"
#include "program/program.hpp"

int main(int argc, char** argv) {
    // With argc 0 there is no program name to skip and the list is empty; with argc 3 it holds
    // argv[1] and argv[2].
    const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    program::CommandLine command_line;
    try {
        command_line = program::parse_command_line(arguments);
    } catch (const program::CommandLineError& error) {
        // Before the settings, the terminal or any file: a bad command line changes nothing.
        return program::refuse_command_line(error.what());
    }
    switch (command_line.action) {
        case program::Action::help:
            std::fputs(program::help_text().c_str(), stdout);
            return 0;
        case program::Action::version:
            std::fputs(program::version_text().c_str(), stdout);
            return 0;
        case program::Action::list:
        case program::Action::show:
        case program::Action::mail:
        case program::Action::seen:
            platform::take_user_locale();
            return program::run_group_view(command_line);
        case program::Action::run:
            break;
    }
    platform::take_user_locale();
    return program::run_program(command_line);
}
