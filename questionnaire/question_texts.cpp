/*
 * Holds the questionnaire as constant tables and hands them out as read-only views. Small helpers
 * build the entries, and kRoles ties each section's lines to its titles, opening and spacing.
 * role_of_number turns a menu number into a Role, which role_section then uses as an index.
 * General questions carry their file line, while a section's kept questions get theirs from their
 * order alone.
 */
#include "questionnaire/question_texts.hpp"

namespace questionnaire {

namespace {

using Where = Statements::Where;
using Kind = SectionLine::Kind;

// Each entry records its own line, so a run-time error at a question is reported at that
// question's address, as when every question was a statement of its own.
constexpr GeneralQuestion general(std::string_view prompt, int file_line,
                                  Where where = Where::current()) {
    // The position has to arrive through the default argument, which is evaluated where the helper
    // is called. Taken inside this body, it would be the helper's own line for every entry.
    return {prompt, file_line, where};
}

constexpr SectionLine printed(std::string_view text, Where where = Where::current()) {
    return {Kind::printed, text, {}, where};
}

constexpr SectionLine asked(std::string_view prompt, Where where = Where::current()) {
    return {Kind::kept, prompt, {}, where};
}

// The skipping reply comes first here but last in SectionLine. Both are string views, so swapped
// arguments would still compile.
constexpr SectionLine asked_unless_after(std::string_view skip_after, std::string_view prompt,
                                         Where where = Where::current()) {
    return {Kind::unkept, prompt, skip_after, where};
}

// The file's fixed layout puts the last question's reply seventh, before state and phone.
constexpr std::array<GeneralQuestion, kGeneralLineCount> kGeneral{
    general("Handle: ", kHandleLine),
    general("Short Handle: ", 2),
    general("Real Name: ", kRealNameLine),
    general("Age: ", 4),
    general("Street Address: ", 5),
    general("City: ", 6),
    general("State: ", 8),
    general("Voice Phone Number: ", 9),
    general("Where'd You Get This App? ", 7),
};

constexpr std::array kCourier{
    asked("Modem Type and Speed:"),
    printed("List 3 of the Best Boards You're On and Their Numbers and NUP:"),
    asked("1) "),
    asked("2) "),
    asked("3) "),
    printed("List 3 Users The Will Vouch For You: "),
    asked("1) "),
    asked("2) "),
    asked("3) "),
    printed("List 3 of Your Latest Downloads: "),
    asked("1) "),
    asked("2) "),
    asked("3) "),
    asked("Define UC: "),
    asked("Define RZR: "),
    asked("Define PTG: "),
    asked("What Time of Day Do You Call Out? "),
    asked("How Many Hours a Day and Days a Week Do You Modem? "),
    asked("Are You Willing To Call LD? (Y/N) "),
    // Only a long-distance caller saves us the question; the area code is not kept.
    asked_unless_after("y", "What Area Code Do You Call? "),
};

constexpr std::array kArtist{
    printed("List 3 Vouchers: "),
    asked("1) "),
    asked("2) "),
    asked("3) "),
    asked("Do You Make VGA's or aNSiS? "),
    asked("How Big Was You Largest Piece of Art? "),
    asked("How Many Pieces of Art Can You Produce a Month? "),
    printed("Please attach 3 of your best works to this file"),
    asked("Define ACiD: "),
    asked("Define iCE: "),
    asked("Define TaG: "),
    asked("Define RiOT: "),
};

constexpr std::array kAnarchist{
    asked("What Kind of Anarchy Are You Into? "),
    asked("Do You Program Your Own Anarchy Files? "),
    asked("Do You Phreak? "),
    asked("Do You Card? "),
    asked("Do You Hack? "),
    asked("Did You Like Grim Tinker's Anarchist Cookbook? "),
    printed("List 3 Vouchers:"),
    asked("1) "),
    asked("2) "),
    asked("3) "),
    asked("Define DnA: "),
    asked("Define MiA: "),
};

// "What Are Your Three Latest Files? " is asked, not printed, so its reply takes a file line of
// its own before the three numbered ones. That makes twelve kept answers.
constexpr std::array kDistributionSite{
    asked("What's the Board's Name: "),
    asked("What's the Board's Number(s)? "),
    asked("How Many Nodes Are You Running With? "),
    asked("What Program Are You Using? "),
    asked("How Much Hard Drive Space Do You Have? "),
    asked("Is the Board Affiliated with Any Groups? "),
    asked("What Type(s) and Speed(s) is Your Modem? "),
    asked("What's the NUP? "),
    asked("What Are Your Three Latest Files? "),
    asked("1) "),
    asked("2) "),
    asked("3) "),
};

// The three orders the sections open in.
using enum OpeningStep;
// The role line is written before the heading is printed, so a failed write leaves the cleared
// screen without a title. In the other two orders the title is already up.
constexpr Opening kRoleLineFirst{clear_screen, role_line, heading_colour, heading, body_colour};
constexpr Opening kHeadingFirst{clear_screen, heading_colour, heading, body_colour, role_line};
constexpr Opening kColourBeforeClear{heading_colour, clear_screen, heading, body_colour, role_line};

// The entries must stand in the order of Role's numbers, since role_section indexes by them:
// anarchist is 3 and is read from kRoles[2].
constexpr std::array<RoleSection, 4> kRoles{{
    {Role::courier, "Courier", "courier", "Courier Application", 29, kRoleLineFirst, 1, kCourier},
    {Role::artist, "Artist", "artist", "Artist Application", 33, kHeadingFirst, 2, kArtist},
    {Role::anarchist, "Anarchist", "anarchist", "Anarchist Application", 29, kColourBeforeClear, 3,
     kAnarchist},
    {Role::distribution_site, "Distribution Site / Affiliate / Headquarters", "distribution site",
     "Distribution Site Application", 29, kColourBeforeClear, 3, kDistributionSite},
}};

}  // namespace

std::span<const GeneralQuestion, kGeneralLineCount> general_questions() {
    return kGeneral;
}

std::span<const RoleSection> role_sections() {
    return kRoles;
}

const RoleSection& role_section(Role role) {
    // There is no range check, so the role must be one of the four enumerators.
    return kRoles[static_cast<std::size_t>(role) - 1];
}

std::optional<Role> role_of_number(int number) {
    // The check comes before the cast, so a Role made here has an entry in kRoles: 1 to 4 pass,
    // while 0 and 5 give nothing.
    if (number < 1 || number > static_cast<int>(kRoles.size())) return std::nullopt;
    return static_cast<Role>(number);
}

}  // namespace questionnaire
