#pragma once

#include <string>
#include <string_view>

#include "console/prompted_input.hpp"
#include "console/screen_state.hpp"
#include "host/error_report.hpp"
#include "host/file_channel.hpp"
#include "host/shell_runner.hpp"

// The statements the dialogue is written in. Each one records where it stands before it runs,
// so that a run-time error it raises is reported at its address.

namespace questionnaire {

class Statements {
  public:
    Statements(console::ScreenState& screen, console::Questions& questions,
               host::ChannelTable& channels, host::ShellRunner& shell,
               host::StatementAddress& current)
        : screen_(screen),
          questions_(questions),
          channels_(channels),
          shell_(shell),
          current_(current) {}

    // Where a statement stands in the source. The compiler's built-ins fill it in at the call,
    // as std::source_location would; clang 14 with this standard library lacks the latter.
    struct Where {
        const char* file;
        int line;
        static constexpr Where current(const char* file = __builtin_FILE(),
                                       int line = __builtin_LINE()) {
            return {file, line};
        }
    };

    void clear_screen(Where where = Where::current());
    void set_colour(int foreground, Where where = Where::current());
    void print(std::string_view text, Where where = Where::current());
    void blank_lines(int count, Where where = Where::current());
    std::string text_question(std::string_view prompt, Where where = Where::current());
    float numeric_question(std::string_view prompt, Where where = Where::current());
    void run_shell_command(std::string_view command, Where where = Where::current());
    void open_for_output(std::string_view name, int number, host::ExistingFile existing,
                         Where where = Where::current());
    void open_created_file(const platform::OpenResult& created, std::string_view name, int number,
                           Where where = Where::current());
    // A selection of the channel followed by one print to it.
    void print_to_file(int number, std::string_view text, Where where = Where::current());
    void print_integer_to_file(int number, int value, Where where = Where::current());
    void close_all_files(Where where = Where::current());
    [[noreturn]] void end_program(Where where = Where::current());

    // Records the statement at `where` as the one running.
    void at(Where where);

  private:
    console::ScreenState& screen_;
    console::Questions& questions_;
    host::ChannelTable& channels_;
    host::ShellRunner& shell_;
    host::StatementAddress& current_;
};

}  // namespace questionnaire
