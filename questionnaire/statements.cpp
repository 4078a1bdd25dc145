/*
 * Carries out the dialogue's statements by passing them to the screen, the questions, the file
 * channels or the shell, after noting where each was called from. The note goes through at into a
 * StatementAddress held by reference, and it has to come before the work: an error raised during
 * the call would otherwise be put down to the statement before.
 */
#include "questionnaire/statements.hpp"

#include <array>

#include "console/run_time_error.hpp"

namespace questionnaire {

namespace {

// Each source file of the dialogue is a segment of its own, so a line number is never shared.
std::uint16_t segment_of(std::string_view file) {
    // Numbers follow the order here, starting at 1, so "src/role_sections.cpp" gives 2, and a file
    // not listed gives 0. Matching only the end ignores the directory in the path.
    constexpr std::array<std::string_view, 4> kFiles{"dialogue.cpp", "role_sections.cpp",
                                                     "application_file.cpp", "question_texts.cpp"};
    for (std::size_t i = 0; i < kFiles.size(); ++i) {
        if (file.ends_with(kFiles[i])) return static_cast<std::uint16_t>(i + 1);
    }
    return 0;
}

}  // namespace

void Statements::at(Where where) {
    // The line is kept in 16 bits, so it stays exact only up to 65535.
    current_ = {segment_of(where.file), static_cast<std::uint16_t>(where.line)};
}

void Statements::clear_screen(Where where) {
    at(where);
    screen_.clear_screen();
}

void Statements::set_colour(int foreground, Where where) {
    at(where);
    screen_.set_colour(foreground);
}

void Statements::print(std::string_view text, Where where) {
    at(where);
    screen_.print_text_line(text);
}

// A count of zero or less prints nothing, but the statement is still recorded.
void Statements::blank_lines(int count, Where where) {
    at(where);
    for (int i = 0; i < count; ++i)
        screen_.print_text_line("");
}

std::string Statements::text_question(std::string_view prompt, Where where) {
    at(where);
    return questions_.text_question(prompt);
}

float Statements::numeric_question(std::string_view prompt, Where where) {
    at(where);
    return questions_.numeric_question(prompt);
}

void Statements::run_shell_command(std::string_view command, Where where) {
    at(where);
    shell_.run_shell_command(command);
}

void Statements::open_for_output(std::string_view name, int number, host::ExistingFile existing,
                                 Where where) {
    at(where);
    channels_.open_for_output(name, static_cast<std::int16_t>(number), existing);
}

void Statements::open_created_file(const platform::OpenResult& created, std::string_view name,
                                   int number, Where where) {
    at(where);
    channels_.open_created_file(created, name, static_cast<std::int16_t>(number));
}

void Statements::print_to_file(int number, std::string_view text, Where where) {
    at(where);
    // Selected anew for each print, so prints to different channels can be mixed.
    channels_.select_output_channel(static_cast<std::int16_t>(number));
    channels_.print_text_line(text);
}

void Statements::print_integer_to_file(int number, int value, Where where) {
    at(where);
    channels_.select_output_channel(static_cast<std::int16_t>(number));
    // value must lie within -32768 to 32767 to be printed unchanged.
    channels_.print_integer_line(static_cast<std::int16_t>(value));
}

void Statements::close_all_files(Where where) {
    at(where);
    channels_.close_all_files();
}

void Statements::end_program(Where where) {
    at(where);
    console::end_program();
}

}  // namespace questionnaire
