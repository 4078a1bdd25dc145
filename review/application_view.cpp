#include "review/application_view.hpp"

#include "host/shown_text.hpp"
#include "questionnaire/question_texts.hpp"
#include "review/application_lines.hpp"
#include "store/application_name.hpp"

namespace review {

namespace {

constexpr std::string_view kEndedInSection =
    "(the run ended in this section before its answers were written: a section's answers are "
    "written together after its last question, so the file keeps the general lines and the "
    "role line only)";

class View {
  public:
    View(const ApplicationLines& read, ReaderGlyphs glyphs, Extent extent)
        : read_(read), glyphs_(glyphs), extent_(extent) {}

    void line(std::string_view text) {
        out_ += text;
        out_ += '\n';
    }

    // The question's text, then the answer on its line of the file; false when the file ends
    // before that line.
    bool answer(std::string_view question, int file_line) {
        const auto text = read_.line(file_line);
        if (!text) return false;
        line(std::string(question) + file_text(*text, file_line));
        return true;
    }

    // The file's lines from `first` on, which no question accounts for.
    void rest_from(int first) {
        for (int number = first; const auto text = read_.line(number); ++number)
            line("line " + std::to_string(number) + ": " + file_text(*text, number));
    }

    void ends_early() {
        if (extent_ == Extent::whole) line("(the file ends here)");
    }

    std::string take() {
        if (extent_ == Extent::first_part) line("(the rest of the file is not shown)");
        return std::move(out_);
    }

  private:
    std::string file_text(std::string_view text, int file_line) const {
        std::string shown = text_for_reader(text, glyphs_);
        if (read_.last_line_cut && static_cast<std::size_t>(file_line) == read_.lines.size())
            shown += extent_ == Extent::whole ? "   (cut off: the line has no end)" : "...";
        return shown;
    }

    const ApplicationLines& read_;
    ReaderGlyphs glyphs_;
    Extent extent_;
    std::string out_;
};

void name_lines(View& view, std::string_view file_name) {
    view.line("File: " + host::shown_text(file_name));
    // A name in cur/ carries a mail reader's flags after the filed name.
    const auto parsed = store::parse_application_name(store::split_stored_name(file_name).filed);
    if (!parsed || !parsed->ended) return;
    const std::string ended = store::ended_text(*parsed->ended);
    view.line("Received: " + store::iso_8601_utc(parsed->name.received) + ", node " +
              std::to_string(parsed->name.node) + ", process " +
              std::to_string(parsed->name.process) + "; ended: " + ended);
}

// The role's questions in the order asked; false when the file ends before the last answer.
bool role_answers(View& view, const ApplicationLines& read,
                  const questionnaire::RoleSection& section, int& next_line) {
    std::optional<std::string_view> last_reply;
    for (const questionnaire::SectionLine& entry : section.lines) {
        switch (entry.kind) {
            case questionnaire::SectionLine::Kind::printed:
                view.line(entry.text);
                break;
            case questionnaire::SectionLine::Kind::kept:
                if (!view.answer(entry.text, next_line)) return false;
                last_reply = read.line(next_line);
                ++next_line;
                break;
            case questionnaire::SectionLine::Kind::unkept:
                if (last_reply != entry.skip_after)
                    view.line(std::string(entry.text) + "(asked; its reply is not kept)");
                break;
        }
    }
    return true;
}

}  // namespace

std::string application_view(std::string_view file_name, std::string_view bytes,
                             ReaderGlyphs glyphs, Extent extent) {
    const ApplicationLines read = split_application(bytes);
    View view(read, glyphs, extent);
    name_lines(view, file_name);
    view.line("");
    view.line(questionnaire::kGeneralHeading);
    for (const questionnaire::GeneralQuestion& question : questionnaire::general_questions()) {
        if (!view.answer(question.prompt, question.file_line)) {
            view.ends_early();
            return view.take();
        }
    }
    const auto role_line = read.line(questionnaire::kRoleLine);
    if (!role_line) {
        view.ends_early();
        return view.take();
    }
    const auto role = role_of_line(*role_line);
    if (!role) {
        // Not a role line as the program writes one: every line from here on as it stands.
        view.rest_from(questionnaire::kRoleLine);
        return view.take();
    }
    const questionnaire::RoleSection& section = questionnaire::role_section(*role);
    view.line(std::string(questionnaire::kRoleMenuPrompt) +
              std::to_string(static_cast<int>(*role)) + ") " + std::string(section.menu_text));
    view.line("");
    view.line(section.title);
    int next_line = questionnaire::kRoleLine + 1;
    if (read.lines.size() == static_cast<std::size_t>(questionnaire::kRoleLine) &&
        extent == Extent::whole) {
        // The file's own rule, not a loss: a section's answers are written only after its last
        // question, so a run that ended anywhere in it leaves none of them.
        view.line(kEndedInSection);
        return view.take();
    }
    if (!role_answers(view, read, section, next_line)) {
        view.ends_early();
        return view.take();
    }
    view.rest_from(next_line);
    return view.take();
}

}  // namespace review
