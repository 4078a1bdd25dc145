#include "review/application_mail.hpp"

#include "host/shown_text.hpp"
#include "questionnaire/question_texts.hpp"
#include "review/application_lines.hpp"
#include "review/application_view.hpp"
#include "review/mime_encodings.hpp"
#include "review/reader_text.hpp"
#include "store/application_name.hpp"
#include "terminal/utf8.hpp"

namespace review {

namespace {

// Neither base64 nor quoted-printable can hold "=_", so no line of a part is ever the boundary.
constexpr std::string_view kBoundary = "=_aldoran_part";
// Of a handle line, what a subject shows; a file may hold one line of any length.
constexpr std::size_t kMostHandleBytes = 80;

struct Subject {
    std::string handle;  // UTF-8
    std::string ending;  // empty for a file that is not a filed application
    std::int64_t received = 0;
};

Subject subject_of(std::string_view file_name, std::string_view bytes, std::int64_t modified) {
    if (const auto parsed = store::parse_application_name(file_name)) {
        return {parsed->name.handle,
                parsed->ended ? store::ended_text(*parsed->ended) : "not filed yet",
                parsed->name.received};
    }
    const ApplicationLines read = split_application(bytes);
    const auto line = read.line(questionnaire::kHandleLine);
    if (!line || line->empty()) return {"NONAME", "", modified};
    std::string handle = text_for_reader(line->substr(0, kMostHandleBytes), ReaderGlyphs::utf8);
    if (line->size() > kMostHandleBytes) handle += "...";
    return {handle, "", modified};
}

// The name as the attachment's file name: itself when it is UTF-8 a terminal only shows, else
// as the text part's "File:" line gives it.
std::string attachment_name(std::string_view file_name) {
    for (std::string_view rest = file_name; !rest.empty();) {
        const terminal::utf8::Character character = terminal::utf8::decode_one(rest);
        const char32_t point = character.code_point;
        if (character.form != terminal::utf8::Form::complete || point < 0x20 ||
            (point >= 0x7F && point < 0xA0))
            return host::shown_text(file_name);
        rest.remove_prefix(character.length);
    }
    return std::string(file_name);
}

std::string delimiter() {
    return "--" + std::string(kBoundary) + "\n";
}

}  // namespace

ApplicationMail application_mail(std::string_view file_name, std::string_view bytes,
                                 std::int64_t modified) {
    const Subject subject = subject_of(file_name, bytes, modified);
    std::string out = "Date: " + mail_date(subject.received) + "\n";
    out += unstructured_field("Subject",
                              "Aldoran application: " + subject.handle +
                                  (subject.ending.empty() ? "" : " (" + subject.ending + ")"));
    out += "MIME-Version: 1.0\n";
    out += "Content-Type: multipart/mixed; boundary=\"" + std::string(kBoundary) + "\"\n\n";
    // The text in UTF-8 whatever the locale: a mail reader knows its charset from the label.
    out += delimiter();
    out += "Content-Type: text/plain; charset=UTF-8\n";
    out += "Content-Transfer-Encoding: quoted-printable\n";
    out += "Content-Disposition: inline\n\n";
    out += quoted_printable(application_view(file_name, bytes, ReaderGlyphs::utf8));
    // The line end before a delimiter belongs to it, not to the text.
    out += "\n" + delimiter();
    out += "Content-Type: application/octet-stream\n";
    out += "Content-Transfer-Encoding: base64\n";
    out += attachment_disposition(attachment_name(file_name));
    out += "\n" + base64_lines(bytes) + "\n";
    out += "--" + std::string(kBoundary) + "--\n";
    return {std::move(out), subject.received};
}

std::string mbox_entry(const ApplicationMail& mail) {
    std::string out = "From aldoran " + mbox_date(mail.received) + "\n";
    std::string_view rest = mail.message;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end == std::string_view::npos ? end : end + 1);
        std::string_view unquoted = line;
        while (unquoted.starts_with('>'))
            unquoted.remove_prefix(1);
        if (unquoted.starts_with("From ")) out += '>';
        out += line;
        rest.remove_prefix(line.size());
    }
    return out + "\n";
}

}  // namespace review
