#include "terminal/screen_renderer.hpp"

#include "tests/unit/support/captured_bytes.hpp"

#include <gtest/gtest.h>
#include <vterm.h>

#include <memory>
#include <random>
#include <string>

#include "console/screen_state.hpp"
#include "terminal/code_page_437.hpp"
#include "terminal/terminal_profile.hpp"

namespace terminal {
namespace {

using Captured = test_support::CapturedBytes;

struct NullSink : platform::ByteSink {
    void write(std::string_view) override {}
};

RendererOptions options_for(std::string_view term, bool colour = true) {
    RendererOptions options;
    options.profile = &profile_for_term(term);
    options.encoding =
        options.profile->raw_code_page ? GlyphEncoding::code_page : GlyphEncoding::utf8;
    options.colour = colour;
    return options;
}

// A screen model drawn by a renderer into captured bytes.
struct Rig {
    explicit Rig(std::string_view term, platform::TerminalSize size = {25, 80}, bool colour = true)
        : renderer(options_for(term, colour), size, terminal),
          screen(console::ScreenSetup{}, &renderer, standard_output) {}

    std::string present() {
        screen.present();
        return terminal.take();
    }

    Captured terminal;
    NullSink standard_output;
    ScreenRenderer renderer;
    console::ScreenState screen;
};

// A real terminal emulator fed with the renderer's bytes.
class Emulator {
  public:
    Emulator(int rows, int cols) : vt_(vterm_new(rows, cols), vterm_free) {
        vterm_set_utf8(vt_.get(), 1);
        screen_ = vterm_obtain_screen(vt_.get());
        vterm_screen_reset(screen_, 1);
        VTermState* state = vterm_obtain_state(vt_.get());
        vterm_state_set_bold_highbright(state, 1);
    }

    void feed(const std::string& bytes) {
        vterm_input_write(vt_.get(), bytes.data(), bytes.size());
    }

    VTermScreenCell cell(int row, int col) const {
        VTermScreenCell c{};
        vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &c);
        return c;
    }

    VTermPos cursor() const {
        VTermPos pos{};
        vterm_state_get_cursorpos(vterm_obtain_state(vt_.get()), &pos);
        return pos;
    }

  private:
    std::unique_ptr<VTerm, void (*)(VTerm*)> vt_;
    VTermScreen* screen_ = nullptr;
};

constexpr int kAnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

int palette_index(const VTermColor& colour) {
    return VTERM_COLOR_IS_INDEXED(&colour) ? colour.indexed.idx : -1;
}

bool blank(std::uint8_t glyph) {
    return glyph == ' ' || glyph == 0 || glyph == 0xFF;
}

// Every visible cell shows the model's glyph in the model's colours.
void expect_terminal_matches(const Emulator& emulator, const console::ScreenState& screen,
                             platform::TerminalSize size, const std::string& context) {
    for (int row = 1; row <= std::min(size.rows, screen.height()); ++row) {
        for (int col = 1; col <= std::min(size.cols, screen.width()); ++col) {
            const Cell& want = screen.cell(row, col);
            const VTermScreenCell got = emulator.cell(row, col);
            const int bg = kAnsiOfPc[(want.attribute >> 4) & 7];
            ASSERT_EQ(palette_index(got.bg), bg) << context << " at " << row << "," << col;
            if (blank(want.glyph)) {
                ASSERT_TRUE(got.chars[0] == 0 || got.chars[0] == ' ' || got.chars[0] == 0xA0)
                    << context << " at " << row << "," << col;
                continue;
            }
            ASSERT_EQ(got.chars[0], glyph_code_point(want.glyph))
                << context << " at " << row << "," << col;
            const int fg = want.attribute & 0x0F;
            ASSERT_EQ(palette_index(got.fg), kAnsiOfPc[fg & 7] + (fg >= 8 ? 8 : 0))
                << context << " at " << row << "," << col;
            ASSERT_EQ(got.attrs.blink != 0, (want.attribute & 0x80) != 0) << context;
        }
    }
}

// Random writes, colours, line ends, clears and cursor steps, drawn after every few operations,
// must leave a real terminal showing exactly the model.
void run_random_session(std::string_view term, platform::TerminalSize size, unsigned seed) {
    Rig rig(term, size);
    Emulator emulator(size.rows, size.cols);
    std::mt19937 random(seed);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    rig.screen.clear_screen();
    for (int step = 0; step < 400; ++step) {
        switch (pick(10)) {
            case 0:
                rig.screen.set_colour(pick(32));
                break;
            case 1:
                rig.screen.new_line();
                break;
            case 2:
                rig.screen.step_left();
                break;
            case 3:
                if (pick(8) == 0) rig.screen.clear_screen();
                break;
            case 4:
                rig.screen.set_label_bar(pick(2) == 0);
                break;
            case 5:
                rig.screen.print_text_line(std::string(static_cast<std::size_t>(pick(100)), 'x'));
                break;
            default: {
                std::string text;
                for (int i = pick(12); i > 0; --i) {
                    text += static_cast<char>(pick(3) == 0 ? 0x80 + pick(128) : 0x20 + pick(95));
                }
                rig.screen.write_text(text);
            }
        }
        rig.screen.set_cursor(pick(2) == 0 ? CursorShape::underline : CursorShape::hidden);
        if (pick(3) == 0) {
            emulator.feed(rig.present());
            expect_terminal_matches(emulator, rig.screen, size,
                                    std::string(term) + " seed " + std::to_string(seed) + " step " +
                                        std::to_string(step));
            if (::testing::Test::HasFatalFailure()) return;
            if (rig.screen.cursor() != CursorShape::hidden) {
                const VTermPos pos = emulator.cursor();
                ASSERT_EQ(pos.row + 1, std::min(rig.screen.frame().cursor_row, size.rows));
                ASSERT_EQ(pos.col + 1, std::min(rig.screen.frame().cursor_col, size.cols));
            }
        }
    }
}

TEST(ScreenRenderer, RandomSessionsLookRightOnARealTerminal) {
    for (unsigned seed = 1; seed <= 20; ++seed) {
        run_random_session("xterm-256color", {25, 80}, seed);
        run_random_session("linux", {25, 80}, seed);
        run_random_session("xterm", {40, 120}, seed);  // larger than the model
        run_random_session("xterm", {20, 60}, seed);   // smaller: what fits
        if (HasFatalFailure()) return;
    }
}

TEST(ScreenRenderer, EchoOfATypedCharacterCostsItsGlyphOnly) {
    Rig rig("xterm-256color");
    rig.screen.clear_screen();
    rig.screen.set_colour(9);
    rig.screen.write_text("Handle: ");
    rig.screen.set_cursor(CursorShape::underline);
    rig.present();
    rig.screen.screen_write_char('G');
    EXPECT_EQ(rig.present(), "G");
    rig.screen.screen_write_char(0x82);
    EXPECT_EQ(rig.present(), "\xc3\xa9") << "code page 437 0x82 is e acute";
}

TEST(ScreenRenderer, AScrollOnTheLastRowIsATerminalScroll) {
    Rig rig("xterm-256color");
    rig.screen.clear_screen();
    for (int row = 1; row < 24; ++row)
        rig.screen.print_text_line("line " + std::to_string(row));
    rig.present();
    rig.screen.print_text_line("last");
    rig.present();
    rig.screen.new_line();
    const std::string bytes = rig.present();
    EXPECT_EQ(bytes.find("line"), std::string::npos) << "no repaint: " << bytes;
    EXPECT_LT(bytes.size(), 16u) << bytes;
    EXPECT_NE(bytes.find('\n'), std::string::npos);
}

TEST(ScreenRenderer, PcAnsiNeverWritesTheBottomRightCellAndScrollsTheWholeScreen) {
    Rig rig("ansi-bbs");
    rig.screen.clear_screen();
    rig.screen.set_label_bar(true);
    rig.present();
    rig.screen.sync_position_from_console({25, 1});
    rig.screen.write_text(std::string(80, '#'));
    const std::string bottom = rig.present();
    EXPECT_EQ(std::count(bottom.begin(), bottom.end(), '#'), 79) << bottom;
    EXPECT_EQ(bottom.find("\x1b[1;"), std::string::npos) << "no scroll region: " << bottom;
}

TEST(ScreenRenderer, ColoursFollowTheProfile) {
    struct Case {
        const char* term;
        bool colour;
        const char* light_blue;  // what set_colour(9) costs after the first screen
    };
    for (const Case& c : {Case{"xterm", true, "\x1b[94m"}, Case{"linux", true, "\x1b[1;34m"},
                          Case{"ansi", true, "\x1b[1;34m"}, Case{"xterm", false, ""}}) {
        Rig rig(c.term, {25, 80}, c.colour);
        rig.screen.clear_screen();
        rig.screen.write_text("a");
        rig.present();
        rig.screen.set_colour(9);
        rig.screen.write_text("b");
        EXPECT_EQ(rig.present(), std::string(c.light_blue) + "b") << c.term;
    }
}

TEST(ScreenRenderer, ANewScreenAfterAClearIsOneErase) {
    Rig rig("xterm");
    rig.screen.clear_screen();
    rig.screen.print_text_line(std::string(70, '='));
    rig.present();
    rig.screen.clear_screen();
    rig.screen.print_text_line("new");
    const std::string bytes = rig.present();
    EXPECT_NE(bytes.find("\x1b[2J"), std::string::npos);
    EXPECT_EQ(bytes.find('='), std::string::npos);
}

TEST(ScreenRenderer, CursorAppearanceFollowsTheProfile) {
    struct Case {
        const char* term;
        const char* underline;
        const char* half_block;
        const char* reset;
    };
    for (const Case& c :
         {Case{"xterm", "\x1b[3 q", "\x1b[1 q", "\x1b[0 q"},
          Case{"linux", "\x1b[?2c", "\x1b[?4c", "\x1b[?0c"}, Case{"ansi", "", "", ""}}) {
        Rig rig(c.term);
        rig.screen.clear_screen();
        rig.screen.set_cursor(CursorShape::underline);
        const std::string first = rig.present();
        if (*c.underline != '\0') {
            EXPECT_NE(first.find(c.underline), std::string::npos) << c.term;
        }
        rig.screen.set_cursor(CursorShape::half_block);
        const std::string insert = rig.present();
        EXPECT_EQ(insert, c.half_block) << c.term;
        rig.screen.set_cursor(CursorShape::hidden);
        EXPECT_EQ(rig.present(), "\x1b[?25l");
        rig.renderer.release();
        const std::string released = rig.terminal.take();
        EXPECT_NE(released.find("\x1b[?25h"), std::string::npos);
        if (*c.reset != '\0') {
            EXPECT_NE(released.find(c.reset), std::string::npos) << c.term;
        }
    }
}

TEST(ScreenRenderer, TextWrittenThroughStaysOnTheTerminal) {
    Rig rig("xterm");
    Emulator emulator(25, 80);
    rig.screen.clear_screen();
    rig.screen.print_text_line("before");
    emulator.feed(rig.present());
    rig.renderer.write_through(rig.screen.frame(), "\r\nReport line\r\n");
    emulator.feed(rig.terminal.take());
    rig.screen.skip_line();
    rig.screen.skip_line();
    rig.screen.restore_console();
    emulator.feed(rig.terminal.take());
    EXPECT_EQ(emulator.cell(3, 1).chars[0], static_cast<std::uint32_t>('R'));
    EXPECT_EQ(emulator.cursor().row, 3);
    EXPECT_EQ(emulator.cursor().col, 0);
}

TEST(ScreenRenderer, AResizeDrawsEverythingAgain) {
    Rig rig("xterm");
    rig.screen.clear_screen();
    rig.screen.print_text_line("kept");
    rig.present();
    rig.renderer.resize({30, 100});
    const std::string bytes = rig.present();
    EXPECT_NE(bytes.find("\x1b[2J"), std::string::npos);
    EXPECT_NE(bytes.find("kept"), std::string::npos);
}

}  // namespace
}  // namespace terminal
