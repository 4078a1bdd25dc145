#include "platform/locale.hpp"
#include "questionnaire/program.hpp"

int main() {
    platform::take_user_locale();
    return questionnaire::run_program();
}
