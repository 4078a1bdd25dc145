/*
 * Checks the exact bytes choose_cursor_move returns for a move, from a table of starting points,
 * targets and limits. The expected strings show relative moves, reprinted text and absolute
 * addressing each winning where it is shortest and allowed.
 */
#include "terminal/cursor_moves.hpp"

#include <gtest/gtest.h>

namespace terminal {
namespace {

TEST(CursorMoves, TheCheapestBytesForEachMove) {
    struct Case {
        const char* what;
        CursorMove move;
        const char* bytes;
    };
    // Three columns left costs three backspaces against four bytes for an escape sequence; ten
    // left costs five bytes as \x1b[10D, so the sequence wins.
    auto from = [](int row, int col, int to_row, int to_col) {
        CursorMove move;
        move.from_known = true;
        move.from_row = row;
        move.from_col = col;
        move.to_row = to_row;
        move.to_col = to_col;
        return move;
    };
    // The reprint must span the move exactly: "ab" serves column 4 to 6, but not 4 to 7.
    auto with_reprint = [](CursorMove move, std::string_view reprint) {
        move.reprint = reprint;
        return move;
    };
    // From row 24 to 26 with the bottom at 25, the second line feed would scroll, so an absolute
    // move is expected.
    auto bottom = [](CursorMove move, int scroll_bottom) {
        move.scroll_bottom = scroll_bottom;
        return move;
    };
    // Without from_known there is nothing to move relative to.
    CursorMove unknown;
    unknown.to_row = 5;
    unknown.to_col = 10;
    CursorMove home;
    const Case cases[] = {
        {"unknown: absolute", unknown, "\x1b[5;10H"},
        {"unknown, home", home, "\x1b[H"},
        {"already there", from(3, 4, 3, 4), ""},
        {"column 1", from(3, 40, 3, 1), "\r"},
        {"a few left", from(3, 40, 3, 37), "\b\b\b"},
        {"far left", from(3, 40, 3, 30), "\x1b[10D"},
        {"one right", from(3, 4, 3, 5), "\x1b[C"},
        {"right", from(3, 4, 3, 7), "\x1b[3C"},
        {"right by reprinting", with_reprint(from(3, 4, 3, 6), "ab"), "ab"},
        {"a reprint of the wrong length is not used", with_reprint(from(3, 4, 3, 7), "ab"),
         "\x1b[3C"},
        {"next line", from(3, 20, 4, 1), "\r\n"},
        {"from column 1", from(3, 1, 5, 1), "\n\n"},
        // Never a line feed that keeps the column: a link may make it CR LF.
        {"down, same column", from(3, 20, 5, 20), "\x1b[2B"},
        {"down to a near column", from(13, 20, 14, 3), "\r\n\x1b[2C"},
        {"no reprint after a line feed", with_reprint(from(13, 20, 14, 22), "ab"), "\x1b[B\x1b[2C"},
        {"line feeds would scroll", bottom(from(24, 1, 26, 1), 25), "\x1b[26H"},
        {"far down", from(3, 1, 9, 1), "\x1b[9H"},
        {"one up", from(5, 7, 4, 7), "\x1b[A"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(choose_cursor_move(c.move), c.bytes) << c.what;
}

}  // namespace
}  // namespace terminal
