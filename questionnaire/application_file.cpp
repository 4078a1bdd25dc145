#include "questionnaire/application_file.hpp"

namespace questionnaire {

namespace {

constexpr std::string_view kName = "ALD.APP";
constexpr int kChannel = 1;

}  // namespace

void ApplicationFile::create(std::string_view handle) {
    if (store_ != nullptr) {
        const store::ApplicationStore::Created created = store_->create(handle);
        run_.open_created_file(created.opened, created.path, kChannel);
        return;
    }
    // In a folder others can write in, ALD.APP may be someone else's file, or ours under a name
    // that someone else made.
    run_.open_for_output(kName, kChannel, host::ExistingFile::own_regular);
}

void ApplicationFile::write_general_lines(const GeneralLines& lines) {
    for (const std::string& line : lines)
        run_.print_to_file(kChannel, line);
}

void ApplicationFile::write_role_line(int role) {
    run_.print_integer_to_file(kChannel, role);
}

void ApplicationFile::write_answer_lines(const std::vector<std::string>& answers) {
    for (const std::string& answer : answers)
        run_.print_to_file(kChannel, answer);
}

}  // namespace questionnaire
