#pragma once

#include <string>
#include <vector>

#include "questionnaire/statements.hpp"

namespace questionnaire {

// The nine general answers, as they are asked.
struct GeneralAnswers {
    std::string handle;
    std::string short_handle;
    std::string real_name;
    std::string age;
    std::string street_address;
    std::string city;
    std::string state;
    std::string voice_phone;
    std::string where_found;
};

// ALD.APP in the current directory: the answers, one per line.
class ApplicationFile {
  public:
    explicit ApplicationFile(Statements& run) : run_(run) {}

    void create();
    void write_general_lines(const GeneralAnswers& answers);
    void write_role_line(int role);
    void write_answer_lines(const std::vector<std::string>& answers);

  private:
    Statements& run_;
};

}  // namespace questionnaire
