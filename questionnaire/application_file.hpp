#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "questionnaire/question_texts.hpp"
#include "questionnaire/statements.hpp"
#include "store/application_store.hpp"

// The application file: each answer written on its line of the layout, to ALD.APP in the
// current directory or to the run's own file in a store, through the numbered file channel.

namespace questionnaire {

// The nine general answers in the file's order.
using GeneralLines = std::array<std::string, kGeneralLineCount>;

// The answers, one per line: in ALD.APP in the current directory, or, with a store, in the
// run's own file there.
class ApplicationFile {
  public:
    ApplicationFile(Statements& run, store::ApplicationStore* store) : run_(run), store_(store) {}

    // `handle` names the run's file in a store.
    void create(std::string_view handle);
    void write_general_lines(const GeneralLines& lines);
    void write_role_line(int role);
    void write_answer_lines(const std::vector<std::string>& answers);

    // Every answer is written: only the closing screen is left.
    void mark_complete() { complete_ = true; }
    bool complete() const { return complete_; }
    // The answers go to the store, not to ALD.APP.
    bool in_store() const { return store_ != nullptr; }

  private:
    Statements& run_;
    store::ApplicationStore* store_;
    bool complete_ = false;
};

}  // namespace questionnaire
