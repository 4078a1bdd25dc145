/*
 * Turns listed applications into text: a padded table, JSON lines, and one line of totals. The
 * table is built in two passes, first every cell as text and then the padding, because a column's
 * width is known only once all rows exist. Table cells go through the reader's glyphs, while the
 * JSON takes the same answers as UTF-8 whatever the terminal.
 */
#include "review/listing_output.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <vector>

#include "host/shown_text.hpp"
#include "platform/standard_error.hpp"

namespace review {

namespace {

// The heading in listing_table and the cells in row_of must keep the same order and number; a cell
// left out of row_of would compile and stand empty.
constexpr std::size_t kColumns = 7;
using Row = std::array<std::string, kColumns>;
constexpr std::size_t kNodeColumn = 1;  // numbers stand right-aligned
constexpr std::string_view kGap = "  ";
constexpr std::string_view kNoLine = "-";  // the file ends before the answer's line

std::string role_text(std::optional<questionnaire::Role> role) {
    if (!role) return std::string(kNoLine);
    return std::to_string(static_cast<int>(*role)) + " " +
           std::string(questionnaire::role_section(*role).short_name);
}

Row row_of(const ListedApplication& entry, ReaderGlyphs glyphs) {
    const auto answer = [glyphs](const std::optional<std::string>& text) {
        return text ? text_for_reader(*text, glyphs) : std::string(kNoLine);
    };
    return {store::iso_8601_utc(entry.name.received),
            std::to_string(entry.name.node),
            answer(entry.handle),
            answer(entry.real_name),
            role_text(entry.role),
            store::ended_text(entry.ended),
            entry.seen ? "yes" : "no"};
}

// `width` must be at least the cell's own columns, or the unsigned subtraction wraps. Columns are
// counted, not bytes, since one shown character may take several bytes.
void append_padded(std::string& out, const std::string& cell, std::size_t width, bool right) {
    const std::string blanks(width - reader_columns(cell), ' ');
    if (right) out += blanks;
    out += cell;
    if (!right) out += blanks;
}

}  // namespace

std::string listing_table(const std::vector<ListedApplication>& applications, ReaderGlyphs glyphs) {
    std::vector<Row> rows{{"received", "node", "handle", "real name", "role", "ended", "seen"}};
    for (const ListedApplication& entry : applications)
        rows.push_back(row_of(entry, glyphs));
    // The heading row counts too, so "node" keeps its column at least 4 wide and node 7 gets three
    // blanks before it.
    std::array<std::size_t, kColumns> widths{};
    for (const Row& row : rows)
        for (std::size_t c = 0; c < kColumns; ++c)
            widths[c] = std::max(widths[c], reader_columns(row[c]));
    std::string out;
    for (const Row& row : rows) {
        std::string line;
        for (std::size_t c = 0; c < kColumns; ++c) {
            if (c > 0) line += kGap;
            append_padded(line, row[c], widths[c], c == kNodeColumn);
        }
        // The last column is padded like the others, so "no" under "seen" would leave two blanks
        // at the line's end.
        line.erase(line.find_last_not_of(' ') + 1);
        out += line + "\n";
    }
    return out;
}

std::string listing_json_lines(const std::vector<ListedApplication>& applications) {
    std::string out;
    for (const ListedApplication& entry : applications) {
        // The ordered type writes keys in the order they are set here; the plain json type would
        // sort them.
        nlohmann::ordered_json object;
        object["file"] = entry.file;
        object["path"] = entry.path;
        object["received"] = store::iso_8601_utc(entry.name.received);
        object["node"] = entry.name.node;
        // An answer the file doesn't reach is null, which a script can tell from an empty answer,
        // "".
        const auto text = [](const std::optional<std::string>& answer) {
            return answer ? nlohmann::ordered_json(utf8_of_code_page_437(*answer))
                          : nlohmann::ordered_json(nullptr);
        };
        object["handle"] = text(entry.handle);
        object["real_name"] = text(entry.real_name);
        object["role"] = entry.role ? nlohmann::ordered_json(static_cast<int>(*entry.role))
                                    : nlohmann::ordered_json(nullptr);
        object["ended"] = store::ending_word(entry.ended.how);
        // The key is there only for an error ending, so a script must test for it first.
        if (entry.ended.how == store::RunEnding::error)
            object["error_number"] = entry.ended.error_number;
        object["complete"] = entry.complete();
        object["seen"] = entry.seen;
        out += object.dump() + "\n";
    }
    return out;
}

// Applications counted in `unread` have no entry in the list, so each total adds both: 8 listed
// and 2 unread give 10.
std::string count_line(const StoreListing& listing, const std::string& tmp_path) {
    const auto& all = listing.applications;
    const auto unseen =
        std::count_if(all.begin(), all.end(), [](const auto& e) { return !e.seen; });
    const auto complete =
        std::count_if(all.begin(), all.end(), [](const auto& e) { return e.complete(); });
    const StoreListing::Unread& unread = listing.unread;
    std::string line =
        "applications: " + std::to_string(all.size() + unread.applications) +
        ", unseen: " + std::to_string(static_cast<std::size_t>(unseen) + unread.unseen) +
        ", complete: " + std::to_string(static_cast<std::size_t>(complete) + unread.complete) +
        ", still being written: ";
    // Tests whether a count exists, not its value: a count of 0 is printed as 0.
    if (listing.unfiled) return line + std::to_string(*listing.unfiled);
    return line + "not known (" + host::shown_text(tmp_path) + ": " +
           platform::system_error_text(listing.unfiled_error) + ")";
}

}  // namespace review
