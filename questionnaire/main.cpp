#include "questionnaire/program.hpp"

int main() {
    return questionnaire::run_program();
}
