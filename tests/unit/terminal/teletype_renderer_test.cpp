/*
 * Checks a renderer that prints the screen model as a running transcript, using only line ends,
 * backspaces and text. Each test changes the model, calls present() and compares the bytes taken
 * from the captured terminal. Rows are printed once and then left behind; only the current line is
 * corrected, by backing up and overwriting. Rows that scroll off or are cleared before a present
 * must still be printed, and in order.
 */
#include "terminal/teletype_renderer.hpp"

#include "tests/support/byte_sinks.hpp"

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
    // The clear of a fresh screen sends nothing; the leading line end is the empty first line.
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
    // One backspace for the step left, a space over the 'n', and another backspace to stand where
    // it was.
    EXPECT_EQ(terminal.take(), "\b \b");

    screen.new_line();
    screen.write_text("Age: ");
    screen.present();
    EXPECT_EQ(terminal.take(), "\r\nAge: ");

    screen.clear_screen();
    screen.write_text("Next");
    screen.present();
    EXPECT_EQ(terminal.take(), "\r\nNext") << "a cleared screen starts on a new line";
    // Text goes to the terminal through the renderer, and none of it may reach standard output as
    // well.
    EXPECT_EQ(standard_output.bytes, "");
}

// Keys typed ahead are handled without a present between them; what scrolls away or is cleared
// meanwhile still reaches the transcript.
TEST(TeletypeRenderer, RowsThatLeaveTheModelBeforeAPresentArePrintedFirst) {
    Captured terminal;
    Captured standard_output;
    TeletypeRenderer renderer(GlyphEncoding::utf8, terminal);
    console::ScreenState screen(console::ScreenSetup{}, &renderer, standard_output);
    screen.clear_screen();
    screen.write_text("Handle: ");
    screen.present();
    terminal.take();

    screen.write_text("Glimmer");
    screen.new_line();
    // Thirty lines are more than the model can hold, so the first ones scroll away before anything
    // is presented.
    for (int line = 1; line <= 30; ++line)
        screen.print_text_line("line " + std::to_string(line));
    screen.write_text("Age: 19");
    screen.clear_screen();
    screen.write_text("Next: ");
    screen.present();
    const std::string transcript = terminal.take();
    EXPECT_EQ(transcript.substr(0, 17), "Glimmer\r\nline 1\r\n") << transcript;
    EXPECT_NE(transcript.find("line 30\r\nAge: 19\r\nNext: "), std::string::npos) << transcript;
}

// An answer beside the reply, with the head back at the cursor; the next present writes the
// model's blanks over what is left of it.
TEST(TeletypeRenderer, AnAsideIsWrittenOverByTheNextPresent) {
    Captured terminal;
    Captured standard_output;
    TeletypeRenderer renderer(GlyphEncoding::utf8, terminal);
    console::ScreenState screen(console::ScreenSetup{}, &renderer, standard_output);
    screen.clear_screen();
    screen.write_text("Handle: bo");
    screen.present();
    terminal.take();

    renderer.show_aside(screen.frame(), "[Yes]");
    EXPECT_EQ(terminal.take(), "[Yes]\b\b\b\b\b");
    screen.screen_write_char('b');
    screen.present();
    // The 'b' covers the '[', four blanks cover "Yes]", and four backspaces bring the head back
    // behind the 'b'.
    EXPECT_EQ(terminal.take(), "b    \b\b\b\b");
}

TEST(TeletypeRenderer, AsciiFormHasNoEscapes) {
    Captured terminal;
    Captured standard_output;
    TeletypeRenderer renderer(GlyphEncoding::ascii, terminal);
    console::ScreenState screen(console::ScreenSetup{}, &renderer, standard_output);
    screen.clear_screen();
    screen.write_text("\xC9\xCD\xBB \x82");
    screen.present();
    // Under this same encoding the screen renderer selects the line-drawing set; here the box
    // glyphs become plain characters.
    EXPECT_EQ(terminal.take(), "+=+ e");
}

}  // namespace
}  // namespace terminal
