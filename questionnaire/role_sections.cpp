/*
 * Plays one role's section from its table entry: the opening steps, the blank lines, then the
 * questions. The role line is written during the opening, but the answers stay in memory until the
 * last reply, so a run that stops between questions leaves none of them in the file.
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
    std::string last_reply;
    for (const SectionLine& line : section.lines) {
        switch (line.kind) {
            case SectionLine::Kind::printed:
                run.print(line.text, line.where);
                break;
            case SectionLine::Kind::kept:
                last_reply = run.text_question(line.text, line.where);
                answers.push_back(last_reply);
                break;
            case SectionLine::Kind::unkept:
                // The match is exact, letter case included. For the courier's area code, a last
                // reply of "y" skips the question and "n" asks it; either way no answer is added.
                if (last_reply != line.skip_after)
                    last_reply = run.text_question(line.text, line.where);
                break;
        }
    }
    return answers;
}

// The statements before the section's lines, in the section's own order.
void open_section(Statements& run, ApplicationFile& file, const RoleSection& section) {
    for (const OpeningStep step : section.opening) {
        switch (step) {
            case OpeningStep::clear_screen:
                run.clear_screen();
                break;
            case OpeningStep::heading_colour:
                run.set_colour(kHeadingColour);
                break;
            case OpeningStep::heading:
                // These calls record their positions in this function, whereas the section's lines
                // carry those of the table.
                run.blank_lines(2);
                // For the courier, 29 blanks and the 19 characters of the title make a line of 48.
                run.print(indented(section.title_indent, section.title));
                break;
            case OpeningStep::body_colour:
                run.set_colour(kBodyColour);
                break;
            case OpeningStep::role_line:
                file.write_role_line(static_cast<int>(section.role));
                break;
        }
    }
    run.blank_lines(section.blank_lines);
}

}  // namespace

void run_role_section(Role role, Statements& run, ApplicationFile& file) {
    const RoleSection& section = role_section(role);
    open_section(run, file, section);
    file.write_answer_lines(ask_section(run, section));
}

}  // namespace questionnaire
