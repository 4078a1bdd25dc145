#pragma once

#include <array>
#include <string>
#include <vector>

#include "questionnaire/question_texts.hpp"
#include "questionnaire/statements.hpp"

namespace questionnaire {

// The nine general answers in the file's order.
using GeneralLines = std::array<std::string, kGeneralLineCount>;

// ALD.APP in the current directory: the answers, one per line.
class ApplicationFile {
  public:
    explicit ApplicationFile(Statements& run) : run_(run) {}

    void create();
    void write_general_lines(const GeneralLines& lines);
    void write_role_line(int role);
    void write_answer_lines(const std::vector<std::string>& answers);

  private:
    Statements& run_;
};

}  // namespace questionnaire
