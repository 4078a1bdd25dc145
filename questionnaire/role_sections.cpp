/*
 * Runs the section of the chosen role: a layout function draws the heading and writes the role
 * line, then a shared loop walks the section's table, printing and asking. The loop gathers
 * replies in memory, and the layout function writes them in one go once it returns. If a question
 * is left by an exception, the role line has therefore been written but none of the section's
 * answers.
 */
#include "questionnaire/role_sections.hpp"

#include <string>
#include <vector>

#include "questionnaire/layout.hpp"

namespace questionnaire {

namespace {

using Answers = std::vector<std::string>;

// The section's lines after its heading; the answers of the kept questions, in order.
Answers ask_section(Statements& run, const RoleSection& section) {
    Answers answers;
    // The reply to the latest question asked, kept or not; printed lines leave it alone. It is
    // what an unkept question is tested against.
    std::string last_reply;
    for (const SectionLine& line : section.lines) {
        switch (line.kind) {
            case SectionLine::Kind::printed:
                run.print(line.text, line.where);
                break;
            case SectionLine::Kind::kept:
                last_reply = run.text_question(line.text, line.where);
                // The position in this list decides the answer's line in the file, so each kept
                // question adds exactly one entry, an empty reply included.
                answers.push_back(last_reply);
                break;
            case SectionLine::Kind::unkept:
                // With "y" to the LD question, the area code is not asked; with "n" it is, and its
                // reply goes to last_reply but not to answers. The courier's list has sixteen
                // entries either way.
                if (last_reply != line.skip_after)
                    last_reply = run.text_question(line.text, line.where);
                break;
        }
    }
    return answers;
}

void courier(Statements& run, ApplicationFile& file, const RoleSection& section) {
    run.clear_screen();
    // The role line goes out before the heading here, but after it in the other layouts. In all of
    // them it has to come before the answers, which follow it in the file.
    file.write_role_line(static_cast<int>(section.role));
    run.set_colour(kHeadingColour);
    run.blank_lines(2);
    run.print(indented(29, section.title));
    run.set_colour(kBodyColour);
    run.blank_lines(1);
    file.write_answer_lines(ask_section(run, section));
}

void artist(Statements& run, ApplicationFile& file, const RoleSection& section) {
    run.clear_screen();
    run.set_colour(kHeadingColour);
    run.blank_lines(2);
    run.print(indented(33, section.title));
    run.set_colour(kBodyColour);
    file.write_role_line(static_cast<int>(section.role));
    run.blank_lines(2);
    file.write_answer_lines(ask_section(run, section));
}

// The anarchist and distribution-site sections take the heading colour before clearing.
void colour_first(Statements& run, ApplicationFile& file, const RoleSection& section) {
    run.set_colour(kHeadingColour);
    run.clear_screen();
    run.blank_lines(2);
    run.print(indented(29, section.title));
    run.set_colour(kBodyColour);
    file.write_role_line(static_cast<int>(section.role));
    run.blank_lines(3);
    file.write_answer_lines(ask_section(run, section));
}

}  // namespace

void run_role_section(Role role, Statements& run, ApplicationFile& file) {
    const RoleSection& section = role_section(role);
    // The table supplies the words and this switch the layout; a new role needs a case here as
    // well as a table entry, or its section would be passed over silently.
    switch (role) {
        case Role::courier:
            courier(run, file, section);
            break;
        case Role::artist:
            artist(run, file, section);
            break;
        case Role::anarchist:
        case Role::distribution_site:
            colour_first(run, file, section);
            break;
    }
}

}  // namespace questionnaire
