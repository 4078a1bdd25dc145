#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "questionnaire/statements.hpp"

// Every text the applicant is asked, in the order asked, how each role's section opens, and
// where each answer lands in the application file. The dialogue asks from these tables and the
// group's view labels a filed application's lines with them, so the two cannot drift apart.

namespace questionnaire {

enum class Role { courier = 1, artist = 2, anarchist = 3, distribution_site = 4 };

// The file's layout: the nine general answers, then the role line (" 1 " to " 4 "), then the
// role's answers.
constexpr int kHandleLine = 1;
constexpr int kRealNameLine = 3;
constexpr int kGeneralLineCount = 9;
constexpr int kRoleLine = 10;

struct GeneralQuestion {
    std::string_view prompt;
    int file_line;  // 1 to 9; the asked order and the file's order differ
    Statements::Where where;
};

inline constexpr std::string_view kGeneralHeading = "GENERAL INFORMATION";

// The nine general questions in the order asked.
std::span<const GeneralQuestion, kGeneralLineCount> general_questions();

// The role menu, its choices numbered 1 to 4 after the intro.
inline constexpr std::string_view kRoleMenuIntro =
    "Which of the following are you intrested in being:";
inline constexpr std::string_view kRoleMenuPrompt = "You want to be a: ";

// A line of a role's section, as the screen shows it.
struct SectionLine {
    enum class Kind : std::uint8_t {
        printed,  // a heading or a notice, printed as it is
        kept,     // a question whose reply is the file's next line
        unkept,   // a question asked unless the reply before it was `skip_after`; the file has
                  // no line for its reply
    };
    Kind kind;
    std::string_view text;
    std::string_view skip_after;
    Statements::Where where;
};

// The statements that open a role's section, before its lines. Each role runs them in an order
// of its own, and the order shows when a full disk stops the run at the role line: the screen
// then holds the heading or not.
enum class OpeningStep : std::uint8_t {
    clear_screen,
    heading_colour,
    heading,  // two blank lines, then the title after its indent
    body_colour,
    role_line,  // the file's role line
};
using Opening = std::array<OpeningStep, 5>;

struct RoleSection {
    Role role;
    std::string_view menu_text;   // as the menu lists it: "Courier"
    std::string_view short_name;  // for a listing's narrow column: "courier"
    std::string_view title;       // the section's heading
    int title_indent;             // blanks before the title
    Opening opening;
    int blank_lines;  // after the opening, before the first line
    std::span<const SectionLine> lines;
};

// The four sections, in the menu's order.
std::span<const RoleSection> role_sections();
const RoleSection& role_section(Role role);
std::optional<Role> role_of_number(int number);

}  // namespace questionnaire
