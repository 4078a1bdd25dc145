/*
 * Picks the shortest byte string that takes the cursor to a target cell. It starts from an
 * absolute move, which is right wherever the cursor stands, then builds relative candidates when
 * the start is known and the rows are close. Each candidate appends its vertical part first and
 * its horizontal part after, and replaces the best so far only when it is shorter.
 */
#include "terminal/cursor_moves.hpp"

#include <array>
#include <charconv>

namespace terminal {

namespace {

// Line feeds and backspaces beyond this many cost more than a sequence.
constexpr int kShortStep = 4;

// Twelve characters hold any 32-bit int, sign included, so the conversion result goes unchecked.
void append_int(std::string& out, int value) {
    std::array<char, 12> digits{};
    auto [end, ec] = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    out.append(digits.data(), end);
}

void append_relative(std::string& out, int count, char final_byte) {
    out += "\x1b[";
    // A missing count means 1 to the terminal, which saves a byte.
    if (count > 1) append_int(out, count);
    out += final_byte;
}

std::string absolute_move(int row, int col) {
    std::string move = "\x1b[";
    // Missing parameters default to 1: row 5 column 1 becomes CSI 5 H, and the home cell just CSI
    // H.
    if (row != 1 || col != 1) {
        append_int(move, row);
        if (col != 1) {
            move += ';';
            append_int(move, col);
        }
    }
    move += 'H';
    return move;
}

// Along the row from column `from` to the target's column.
void append_horizontal(std::string& out, const CursorMove& move, int from, bool may_reprint) {
    const int col = move.to_col;
    if (col == from) return;
    if (col == 1) {
        out += '\r';
    } else if (col < from) {
        const int distance = from - col;
        if (distance <= kShortStep) {
            out.append(static_cast<std::size_t>(distance), '\b');
        } else {
            append_relative(out, distance, 'D');
        }
    } else if (may_reprint && !move.reprint.empty() &&
               move.reprint.size() == static_cast<std::size_t>(col - from)) {
        out += move.reprint;
    } else {
        append_relative(out, col - from, 'C');
    }
}

void keep_shorter(std::string& best, std::string candidate) {
    // A tie keeps the earlier string. From row 3 column 10 to row 4 column 12 all three candidates
    // take 7 bytes, so the absolute move stays.
    if (candidate.size() < best.size()) best = std::move(candidate);
}

}  // namespace

std::string choose_cursor_move(const CursorMove& move) {
    if (move.from_known && move.from_row == move.to_row && move.from_col == move.to_col) return {};
    std::string best = absolute_move(move.to_row, move.to_col);
    if (!move.from_known) return best;

    const int down = move.to_row - move.from_row;
    if (down == 0) {
        std::string along;
        append_horizontal(along, move, move.from_col, true);
        keep_shorter(best, std::move(along));
    } else if (down > 0 && down <= kShortStep && move.from_row < move.scroll_bottom &&
               move.to_row <= move.scroll_bottom) {
        // Line feeds that stop short of the scrolling margin only move down.
        const auto feeds = static_cast<std::size_t>(down);
        if (move.to_col == 1) {
            // The carriage return is left out when the cursor is in column 1 already.
            std::string lines = move.from_col != 1 ? "\r" : "";
            lines.append(feeds, '\n');
            keep_shorter(best, std::move(lines));
        } else {
            std::string straight_down;
            append_relative(straight_down, down, 'B');
            append_horizontal(straight_down, move, move.from_col, false);
            keep_shorter(best, std::move(straight_down));
            std::string new_lines = "\r";
            new_lines.append(feeds, '\n');
            // Counts from column 1, where the carriage return left the cursor.
            append_horizontal(new_lines, move, 1, false);
            keep_shorter(best, std::move(new_lines));
        }
    } else if (down == -1) {
        std::string up = "\x1b[A";
        append_horizontal(up, move, move.from_col, true);
        keep_shorter(best, std::move(up));
    }
    // Longer climbs, and descents past the step limit or the scrolling margin, arrive here with
    // the absolute move.
    return best;
}

}  // namespace terminal
