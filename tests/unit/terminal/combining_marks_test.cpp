#include "terminal/combining_marks.hpp"

#include <gtest/gtest.h>
#include <vterm.h>

#include <memory>
#include <string>

namespace terminal {
namespace {

std::string utf8_of(char32_t c) {
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (c >> 18));
        s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

// The table is the emulator's own: every code point it joins to the letter before it (the
// cursor stays), and no other, so the table cannot drift from the library the program links.
TEST(CombiningMarks, AreExactlyWhatTheEmulatorJoinsToTheGlyphBefore) {
    const std::unique_ptr<VTerm, decltype(&vterm_free)> vt(vterm_new(2, 80), &vterm_free);
    vterm_set_utf8(vt.get(), 1);
    VTermState* state = vterm_obtain_state(vt.get());
    vterm_state_reset(state, 1);
    int mismatches = 0;
    for (char32_t c = 0xA0; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        const std::string bytes = "\ra" + utf8_of(c);
        vterm_input_write(vt.get(), bytes.data(), bytes.size());
        VTermPos cursor;
        vterm_state_get_cursorpos(state, &cursor);
        const bool joined = cursor.col == 1;
        if (joined != joins_previous_glyph(c) && ++mismatches <= 10) {
            ADD_FAILURE() << std::hex << "U+" << static_cast<unsigned>(c) << ": the emulator "
                          << (joined ? "joins" : "does not join") << " it";
        }
    }
    EXPECT_EQ(mismatches, 0);
}

}  // namespace
}  // namespace terminal
