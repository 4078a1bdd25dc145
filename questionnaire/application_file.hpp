#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "questionnaire/application_store.hpp"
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

// The answers, one per line: in ALD.APP in the current directory, or, with a store, in the
// run's own file there.
class ApplicationFile {
  public:
    ApplicationFile(Statements& run, ApplicationStore* store) : run_(run), store_(store) {}

    // `handle` names the run's file in a store.
    void create(std::string_view handle);
    void write_general_lines(const GeneralAnswers& answers);
    void write_role_line(int role);
    void write_answer_lines(const std::vector<std::string>& answers);

    // Every answer is written: only the closing screen is left.
    void mark_complete() { complete_ = true; }
    bool complete() const { return complete_; }

  private:
    Statements& run_;
    ApplicationStore* store_;
    bool complete_ = false;
};

}  // namespace questionnaire
