#include "questionnaire/dialogue.hpp"

#include <optional>
#include <string>

#include "questionnaire/application_file.hpp"
#include "questionnaire/layout.hpp"
#include "questionnaire/question_texts.hpp"
#include "questionnaire/role_sections.hpp"

namespace questionnaire {

namespace {

// The advert is printed by the command interpreter, as "type aldoran.add" would print it: the
// bytes unchanged, up to the first Ctrl-Z, which ends a text file there (and keeps the SAUCE
// record that ANSI editors append off the screen). The shell opens the file itself, so a missing
// one gets the shell's own message.
constexpr std::string_view kShowAdvert =
    R"(awk 'BEGIN { RS = "\032" } { printf "%s", $0; exit }' < aldoran.add)";

void title_screen(Statements& run) {
    run.clear_screen();
    run.set_colour(kBodyColour);
    run.blank_lines(2);
    run.print(indented(30, "Aldoran Application v.1.1"));
    run.run_shell_command(kShowAdvert);
    run.numeric_question("Press Any Key to Begin...");
}

void general_information(Statements& run, ApplicationFile& file) {
    run.clear_screen();
    run.set_colour(kHeadingColour);
    run.blank_lines(3);
    run.print(indented(30, kGeneralHeading));
    run.set_colour(kBodyColour);
    run.blank_lines(3);
    // Created after the second answer, so a run broken off later still leaves the file behind.
    constexpr std::size_t kAnswersBeforeTheFile = 2;
    GeneralLines lines;
    const auto questions = general_questions();
    for (std::size_t i = 0; i < questions.size(); ++i) {
        const GeneralQuestion& question = questions[i];
        lines[static_cast<std::size_t>(question.file_line - 1)] =
            run.text_question(question.prompt, question.where);
        // The handle is the first answer, and names the run's file in a store.
        if (i + 1 == kAnswersBeforeTheFile) file.create(lines[kHandleLine - 1]);
    }
    file.write_general_lines(lines);
}

float role_menu(Statements& run) {
    run.blank_lines(3);
    run.print(kRoleMenuIntro);
    run.blank_lines(1);
    for (const RoleSection& section : role_sections())
        run.print(std::to_string(static_cast<int>(section.role)) + ") " +
                  std::string(section.menu_text));
    run.blank_lines(1);
    return run.numeric_question(kRoleMenuPrompt);
}

[[noreturn]] void refuse_role(Statements& run) {
    run.clear_screen();
    run.blank_lines(2);
    run.print("When you get smarter try again.");
    run.end_program();
}

// `filed`: the application is in the board's store already, not in an ALD.APP to send.
[[noreturn]] void closing_screen(Statements& run, const Settings& settings, bool filed) {
    run.clear_screen();
    run.close_all_files();
    run.set_colour(kHeadingColour);
    run.blank_lines(2);
    run.print(indented(26, "WHAT TO DO WITH ALD.APP"));
    run.set_colour(kBodyColour);
    run.blank_lines(1);
    run.print("Please rename ALD.APP to your alias extension .APP and send it to an Aldoran");
    run.print("member or upload it to the Aldoran Applications section on Velvet Static");
    run.print("or The Copper Catacomb using:");
    run.blank_lines(1);
    run.print(indented(5, "Account: " + settings.account + " and Password: " + settings.password));
    run.blank_lines(2);
    run.print("Copper Catacomb: " + dial_up_form(settings.copper_catacomb_number) +
              std::string(8, ' ') +
              "Velvet Static: " + dial_up_form(settings.velvet_static_number));
    run.blank_lines(1);
    run.print("You should be reached within a week of your sending in the application.");
    run.blank_lines(2);
    run.print("Thanks a lot,");
    run.print("GLiMMeR FoX, SysOp of The Copper Catacomb");
    run.blank_lines(4);
    run.print("Programmed by GLiMMeR FoX");
    if (filed) run.print("Your application is filed on this board: there is nothing to send.");
    run.blank_lines(1);
    run.numeric_question("press ENTER when done reading");
    run.clear_screen();
    run.run_shell_command(kShowAdvert);
    run.end_program();
}

}  // namespace

void run_dialogue(Statements& run, const Settings& settings, ApplicationFile& file) {
    title_screen(run);
    general_information(run, file);
    const float choice = role_menu(run);
    // The choice selects a role only when it is exactly that number.
    std::optional<Role> role;
    for (const RoleSection& section : role_sections())
        if (choice == static_cast<float>(static_cast<int>(section.role))) role = section.role;
    if (!role) refuse_role(run);
    run_role_section(*role, run, file);
    file.mark_complete();
    closing_screen(run, settings, file.in_store());
}

}  // namespace questionnaire
