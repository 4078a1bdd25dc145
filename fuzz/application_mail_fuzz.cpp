// --mail's message for any file under a filed name or any other name: seven-bit lines of at
// most 78 characters, a subject that decodes to the handle, a text part that decodes to what
// --show prints, an attachment that decodes to the file's bytes, and an mbox entry that gives the
// message back.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.hpp"
#include "questionnaire/question_texts.hpp"
#include "review/application_lines.hpp"
#include "review/application_mail.hpp"
#include "review/application_view.hpp"
#include "review/reader_text.hpp"
#include "store/application_name.hpp"

namespace {

// The delimiter as it stands on a line, with the two leading hyphens MIME puts before a boundary.
// The closing delimiter adds two more at its end.
constexpr std::string_view kBoundary = "--=_aldoran_part";

// The views point into `text`, which must outlive them. A final line end adds no empty line, so
// "a\n" is one line and "a\n\n" is two.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        lines.push_back(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

// Lower-case digits count as no digits, so an escape such as "=c3" makes the decoding fail: the
// message must use the upper-case form.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Strict on purpose of the check: an "=" must start a soft break or an upper-case escape, else the
// result is nullopt. "=C3" gives 12 * 16 + 3 = 195, one byte of the output.
std::optional<std::string> quoted_printable_decoded(std::string_view body) {
    std::string out;
    for (std::size_t i = 0; i < body.size(); ++i) {
        if (body[i] != '=') {
            out += body[i];
        } else if (i + 1 < body.size() && body[i + 1] == '\n') {
            ++i;  // a soft line break
        } else if (i + 2 < body.size() && hex_value(body[i + 1]) >= 0 &&
                   hex_value(body[i + 2]) >= 0) {
            out += static_cast<char>(hex_value(body[i + 1]) * 16 + hex_value(body[i + 2]));
            i += 2;
        } else {
            return std::nullopt;
        }
    }
    return out;
}

// Each character adds six bits, and a byte leaves as soon as eight are waiting. "TWE=" brings 18
// bits: "M" leaves after the second character, "a" after the third, and the last two bits are
// dropped. Line ends and "=" are skipped wherever they stand.
std::optional<std::string> base64_decoded(std::string_view body) {
    static constexpr std::string_view kAlphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::uint32_t group = 0;
    int bits = 0;
    for (const char c : body) {
        if (c == '\n' || c == '=') continue;
        const std::size_t value = kAlphabet.find(c);
        if (value == std::string_view::npos) return std::nullopt;
        // Old bits shifted out at the top of the unsigned group have already been written, since
        // at most six wait between characters.
        group = (group << 6) | static_cast<std::uint32_t>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((group >> bits) & 0xFF);
        }
    }
    return out;
}

// An unstructured field's value as a reader sees it: unfolded, encoded words decoded, the blanks
// between two encoded words dropped.
std::optional<std::string> field_decoded(std::string_view folded) {
    // Joining the lines removes only the line ends. The blank that opens a continuation line stays
    // and still separates the words.
    std::string value;
    for (const std::string_view line : lines_of(folded))
        value += line;
    value.erase(0, value.find_first_not_of(' '));
    std::string out;
    bool after_encoded = false;
    // Blanks are held back until the next word shows whether they belong to the value or only part
    // two encoded words.
    std::string pending_blanks;
    std::string_view rest = value;
    while (!rest.empty()) {
        if (rest.front() == ' ') {
            pending_blanks += ' ';
            rest.remove_prefix(1);
            continue;
        }
        const std::size_t end = rest.find(' ');
        const std::string_view word = rest.substr(0, end);
        rest.remove_prefix(word.size());
        const bool encoded = word.starts_with("=?UTF-8?Q?") && word.ends_with("?=");
        if (!(encoded && after_encoded)) out += pending_blanks;
        pending_blanks.clear();
        if (encoded) {
            // The opening "=?UTF-8?Q?" is 10 characters and the closing "?=" is 2, hence 10 and
            // 12. Underscores become blanks before the escapes are decoded, so an underscore
            // written as "=5F" survives: "a_b=5Fc" gives "a b_c".
            std::string payload(word.substr(10, word.size() - 12));
            for (char& c : payload)
                if (c == '_') c = ' ';
            const auto text = quoted_printable_decoded(payload);
            if (!text) return std::nullopt;
            out += *text;
        } else {
            out += word;
        }
        after_encoded = encoded;
    }
    return out + pending_blanks;
}

// The field's value, from after its colon to the last line that continues it.
std::optional<std::string> field(std::string_view headers, std::string_view name) {
    // The added line end lets the first field match like the others, and keeps the name from
    // matching in the middle of a line.
    const std::string all = "\n" + std::string(headers);
    const std::string start = "\n" + std::string(name) + ":";
    const std::size_t at = all.find(start);
    if (at == std::string::npos) return std::nullopt;
    const std::size_t from = at + start.size();
    // A line end followed by a blank is a fold and stays in the value; the first one that is not
    // ends it. " a\n b\nTo:" gives " a\n b".
    std::size_t end = from;
    while (end < all.size() &&
           !(all[end] == '\n' && (end + 1 == all.size() || all[end + 1] != ' ')))
        ++end;
    return all.substr(from, end - from);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    // 0 is a filed name, 1 the name of an application still being written, 2 arbitrary text as a
    // name. The order of the reads below decides which input bytes mean what, so changing it
    // changes what saved inputs test.
    const unsigned kind = input.below(3);
    std::int64_t modified = 0;
    for (int i = 0; i < 5; ++i)
        modified = modified * 256 + input.byte();
    std::string name;
    std::optional<std::string> expected_subject;
    if (kind < 2) {
        // Five bytes can reach 2^40 - 1, so the time in the name is reduced; `modified` itself
        // goes to application_mail unreduced.
        store::ApplicationName filed;
        // A name holds a four-digit year.
        filed.received = modified % 253402300800;
        filed.node = input.byte();
        filed.process = input.byte() + 1;
        filed.handle = store::reduced_handle(input.take(input.below(16)));
        const store::Ended ended{static_cast<store::RunEnding>(input.below(9)), 0};
        // Only an error carries a number, from 1 to 255: byte 0 gives 1, 254 gives 255 and 255
        // gives 1 again. The other endings keep 0.
        const store::Ended with_number = ended.how == store::RunEnding::error
                                             ? store::Ended{ended.how, input.byte() % 255 + 1}
                                             : ended;
        name = kind == 0 ? store::filed_name(filed, with_number) : store::writing_name(filed);
        expected_subject =
            "Aldoran application: " + filed.handle + " (" +
            (kind == 0 ? store::ended_text(with_number) : std::string("not filed yet")) + ")";
    } else {
        name = std::string(input.take(input.below(120)));
    }
    const std::string_view bytes = input.rest();
    const std::string context = "name \"" + fuzz::printable(name) + "\" file \"" +
                                fuzz::printable(bytes.substr(0, 200)) + "\"";
    // When the name does not parse, the subject must come from the file's handle line. If
    // arbitrary text happens to parse as a name, no exact subject is expected, and the subject
    // need only decode to valid UTF-8.
    if (kind == 2 && !store::parse_application_name(name)) {
        const review::ApplicationLines read = review::split_application(bytes);
        const auto handle = read.line(questionnaire::kHandleLine);
        if (!handle || handle->empty()) {
            expected_subject = "Aldoran application: NONAME";
        } else if (handle->size() <= 80) {
            // A handle over 80 bytes leaves the expectation unset, so its subject is not compared.
            expected_subject = "Aldoran application: " +
                               review::text_for_reader(*handle, review::ReaderGlyphs::utf8);
        }
    }

    const review::ApplicationMail mail = review::application_mail(name, bytes, modified);
    const std::string& message = mail.message;
    // Line ends and printable ASCII only: a tab, a carriage return or a byte from 0x7F up fails.
    for (const char c : message) {
        const auto byte = static_cast<unsigned char>(c);
        FUZZ_CHECK(byte == '\n' || (byte >= 0x20 && byte < 0x7F), context);
    }
    FUZZ_CHECK(message.ends_with(std::string(kBoundary) + "--\n"), context);
    std::vector<std::size_t> delimiters;
    const std::vector<std::string_view> lines = lines_of(message);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        FUZZ_CHECK(lines[i].size() <= 78 && !lines[i].ends_with(' '),
                   context + " line " + fuzz::printable(lines[i]));
        if (lines[i].starts_with(kBoundary)) delimiters.push_back(i);
    }
    // One delimiter opens the text, one the attachment, and one closes the message. part_body
    // reads the delimiter after its own, so this count has to hold before it is called.
    FUZZ_CHECK(delimiters.size() == 3, context);

    // Keeps the last header's line end. With no blank line, npos + 1 wraps to 0, the headers are
    // empty and the missing subject fails the check.
    const std::string_view headers = std::string_view(message).substr(0, message.find("\n\n") + 1);
    const auto subject = field(headers, "Subject");
    FUZZ_CHECK(subject.has_value(), context);
    const auto decoded_subject = field_decoded(*subject);
    FUZZ_CHECK(decoded_subject.has_value(), context + " subject " + fuzz::printable(*subject));
    FUZZ_CHECK(fuzz::valid_utf8(*decoded_subject), context);
    if (expected_subject) {
        FUZZ_CHECK(*decoded_subject == *expected_subject,
                   context + " subject " + fuzz::printable(*decoded_subject) + " expected " +
                       fuzz::printable(*expected_subject));
    }

    // The parts: headers, a blank line, the body, and the line end that belongs to the delimiter.
    const auto part_body = [&](std::size_t which) {
        std::string body;
        std::size_t i = delimiters[which] + 1;
        while (i < delimiters[which + 1] && !lines[i].empty())
            ++i;
        // Steps over the blank line first. The last line gets no line end, so a body that ends in
        // one appears as an empty line before the delimiter. Without a blank line the body is
        // empty.
        for (++i; i < delimiters[which + 1]; ++i) {
            body += lines[i];
            if (i + 1 < delimiters[which + 1]) body += '\n';
        }
        return body;
    };
    const auto text = quoted_printable_decoded(part_body(0));
    FUZZ_CHECK(text.has_value(), context);
    FUZZ_CHECK(*text == review::application_view(name, bytes, review::ReaderGlyphs::utf8),
               context + " text " + fuzz::printable(*text));
    const auto attached = base64_decoded(part_body(1));
    FUZZ_CHECK(attached.has_value() && *attached == bytes, context);

    const std::string entry = review::mbox_entry(mail);
    const std::vector<std::string_view> entry_lines = lines_of(entry);
    FUZZ_CHECK(entry_lines.front().starts_with("From aldoran "), context);
    FUZZ_CHECK(entry.ends_with("\n\n"), context);
    std::string unquoted;
    // Starts after the entry's own "From " line. Any later line starting that way would be taken
    // by an mbox reader as the next message.
    for (std::size_t i = 1; i < entry_lines.size(); ++i) {
        std::string_view line = entry_lines[i];
        FUZZ_CHECK(!line.starts_with("From "), context);
        std::string_view rest = line;
        while (rest.starts_with('>'))
            rest.remove_prefix(1);
        // One ">" goes, and only from lines where "From " follows the run: ">>From " becomes
        // ">From ", while "> text" stays as it is.
        if (rest.starts_with("From ")) line.remove_prefix(1);
        unquoted += line;
        unquoted += '\n';
    }
    // The extra line end is the empty line that closes the entry.
    FUZZ_CHECK(unquoted == message + "\n", context);
    return 0;
}
