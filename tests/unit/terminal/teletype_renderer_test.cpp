#include "terminal/teletype_renderer.hpp"

#include "tests/unit/support/captured_bytes.hpp"

#include <gtest/gtest.h>

#include "console/screen_state.hpp"

namespace terminal {
namespace {

using Captured = test_support::CapturedBytes;

TEST(TeletypeRenderer, PrintsRowsAsLinesAndCorrectsTheCurrentOneInPlace) {
    Captured terminal;
    Captured standard_output;
    TeletypeRenderer renderer(GlyphEncoding::utf8, terminal);
    console::ScreenState screen(console::ScreenSetup{}, &renderer, standard_output);

    screen.clear_screen();
    screen.print_text_line("");
    screen.print_text_line("  Title");
    screen.write_text("Name: ");
    screen.present();
    EXPECT_EQ(terminal.take(), "\r\n  Title\r\nName: ");

    screen.screen_write_char('A');
    screen.screen_write_char('n');
    screen.present();
    EXPECT_EQ(terminal.take(), "An");

    // Backspace over the last character, as the line editor draws it.
    screen.step_left();
    screen.screen_write_char(' ');
    screen.step_left();
    screen.present();
    EXPECT_EQ(terminal.take(), "\b \b");

    screen.new_line();
    screen.write_text("Age: ");
    screen.present();
    EXPECT_EQ(terminal.take(), "\r\nAge: ");

    screen.clear_screen();
    screen.write_text("Next");
    screen.present();
    EXPECT_EQ(terminal.take(), "\r\nNext") << "a cleared screen starts on a new line";
    EXPECT_EQ(standard_output.bytes, "");
}

}  // namespace
}  // namespace terminal
