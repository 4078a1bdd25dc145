#include "questionnaire/role_sections.hpp"

#include <string>
#include <vector>

#include "questionnaire/layout.hpp"

namespace questionnaire {

namespace {

using Answers = std::vector<std::string>;

void ask_three(Statements& run, Answers& answers) {
    answers.push_back(run.text_question("1) "));
    answers.push_back(run.text_question("2) "));
    answers.push_back(run.text_question("3) "));
}

void courier(Statements& run, ApplicationFile& file) {
    run.clear_screen();
    file.write_role_line(static_cast<int>(Role::courier));
    run.set_colour(kHeadingColour);
    run.blank_lines(2);
    run.print(indented(29, "Courier Application"));
    run.set_colour(kBodyColour);
    run.blank_lines(1);
    Answers answers;
    answers.push_back(run.text_question("Modem Type and Speed:"));
    run.print("List 3 of the Best Boards You're On and Their Numbers and NUP:");
    ask_three(run, answers);
    run.print("List 3 Users The Will Vouch For You: ");
    ask_three(run, answers);
    run.print("List 3 of Your Latest Downloads: ");
    ask_three(run, answers);
    answers.push_back(run.text_question("Define UC: "));
    answers.push_back(run.text_question("Define RZR: "));
    answers.push_back(run.text_question("Define PTG: "));
    answers.push_back(run.text_question("What Time of Day Do You Call Out? "));
    answers.push_back(run.text_question("How Many Hours a Day and Days a Week Do You Modem? "));
    answers.push_back(run.text_question("Are You Willing To Call LD? (Y/N) "));
    // Only a long-distance caller saves us the question; the area code is not kept.
    if (answers.back() != "y") run.text_question("What Area Code Do You Call? ");
    file.write_answer_lines(answers);
}

void artist(Statements& run, ApplicationFile& file) {
    run.clear_screen();
    run.set_colour(kHeadingColour);
    run.blank_lines(2);
    run.print(indented(33, "Artist Application"));
    run.set_colour(kBodyColour);
    file.write_role_line(static_cast<int>(Role::artist));
    run.blank_lines(2);
    run.print("List 3 Vouchers: ");
    Answers answers;
    ask_three(run, answers);
    answers.push_back(run.text_question("Do You Make VGA's or aNSiS? "));
    answers.push_back(run.text_question("How Big Was You Largest Piece of Art? "));
    answers.push_back(run.text_question("How Many Pieces of Art Can You Produce a Month? "));
    run.print("Please attach 3 of your best works to this file");
    answers.push_back(run.text_question("Define ACiD: "));
    answers.push_back(run.text_question("Define iCE: "));
    answers.push_back(run.text_question("Define TaG: "));
    answers.push_back(run.text_question("Define RiOT: "));
    file.write_answer_lines(answers);
}

// The opening that the anarchist and distribution-site sections share.
void heading_after_colour(Statements& run, ApplicationFile& file, Role role,
                          std::string_view title) {
    run.set_colour(kHeadingColour);
    run.clear_screen();
    run.blank_lines(2);
    run.print(indented(29, title));
    run.set_colour(kBodyColour);
    file.write_role_line(static_cast<int>(role));
    run.blank_lines(3);
}

void anarchist(Statements& run, ApplicationFile& file) {
    heading_after_colour(run, file, Role::anarchist, "Anarchist Application");
    Answers answers;
    answers.push_back(run.text_question("What Kind of Anarchy Are You Into? "));
    answers.push_back(run.text_question("Do You Program Your Own Anarchy Files? "));
    answers.push_back(run.text_question("Do You Phreak? "));
    answers.push_back(run.text_question("Do You Card? "));
    answers.push_back(run.text_question("Do You Hack? "));
    answers.push_back(run.text_question("Did You Like Grim Tinker's Anarchist Cookbook? "));
    run.print("List 3 Vouchers:");
    ask_three(run, answers);
    answers.push_back(run.text_question("Define DnA: "));
    answers.push_back(run.text_question("Define MiA: "));
    file.write_answer_lines(answers);
}

void distribution_site(Statements& run, ApplicationFile& file) {
    heading_after_colour(run, file, Role::distribution_site, "Distribution Site Application");
    Answers answers;
    answers.push_back(run.text_question("What's the Board's Name: "));
    answers.push_back(run.text_question("What's the Board's Number(s)? "));
    answers.push_back(run.text_question("How Many Nodes Are You Running With? "));
    answers.push_back(run.text_question("What Program Are You Using? "));
    answers.push_back(run.text_question("How Much Hard Drive Space Do You Have? "));
    answers.push_back(run.text_question("Is the Board Affiliated with Any Groups? "));
    answers.push_back(run.text_question("What Type(s) and Speed(s) is Your Modem? "));
    answers.push_back(run.text_question("What's the NUP? "));
    answers.push_back(run.text_question("What Are Your Three Latest Files? "));
    ask_three(run, answers);
    file.write_answer_lines(answers);
}

}  // namespace

void run_role_section(Role role, Statements& run, ApplicationFile& file) {
    switch (role) {
        case Role::courier:
            courier(run, file);
            break;
        case Role::artist:
            artist(run, file);
            break;
        case Role::anarchist:
            anarchist(run, file);
            break;
        case Role::distribution_site:
            distribution_site(run, file);
            break;
    }
}

}  // namespace questionnaire
