// The program on kinds of terminal the usual xterm run does not meet: a teletype, a locale of
// another character set, a window smaller than the screen.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/screen_reader.hpp"
#include "tests/terminal/program_fixture.hpp"
#include "tests/terminal/terminal_harness.hpp"

namespace terminal_test {
namespace {

const std::vector<std::string> kGeneral{"Glimmer", "GF", "Ann", "19",     "1 Elm",
                                        "Irvine",  "CA", "555", "a board"};
const std::vector<std::string> kPrompts{
    "Handle: ", "Short Handle: ",       "Real Name: ",
    "Age: ",    "Street Address: ",     "City: ",
    "State: ",  "Voice Phone Number: ", "Where'd You Get This App? "};

// The teletype view prints a transcript: every reply must be in it, whether the keys came one by
// one or all in one read.
TEST(TerminalKinds, TeletypeTranscriptShowsEveryReplyHoweverTheKeysArrive) {
    for (const bool at_once : {false, true}) {
        WorkFolder folder;
        folder.write("aldoran.add", "Join us!\r\n");
        SessionOptions options = program_in(folder);
        options.term = "dumb";
        TerminalSession session(options);
        ASSERT_TRUE(session.wait_for_text("Press Any Key")) << session.screen_text();
        session.type("\r");
        ASSERT_TRUE(session.wait_for_text("Handle:"));
        // Refused roles after the general questions scroll the first replies off the screen.
        const int refusals = 4;
        auto count = [](const std::string& text, const std::string& what) {
            int n = 0;
            for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
                ++n;
            return n;
        };
        if (at_once) {
            std::string keys;
            for (const std::string& reply : kGeneral)
                keys += reply + "\r";
            for (int i = 0; i < refusals; ++i)
                keys += "x\r";
            session.type(keys);
        } else {
            for (std::size_t i = 0; i < kGeneral.size(); ++i) {
                ASSERT_TRUE(session.wait_for_text(kPrompts[i])) << session.screen_text();
                session.type(kGeneral[i] + "\r");
            }
            for (int i = 0; i < refusals; ++i) {
                ASSERT_TRUE(session.wait_until([&](const TerminalSession& s) {
                    return count(s.output_bytes(), "You want to be a:") == i + 1;
                }));
                session.type("x\r");
            }
        }
        ASSERT_TRUE(session.wait_until([&](const TerminalSession& s) {
            return count(s.output_bytes(), "You want to be a:") == refusals + 1;
        })) << session.screen_text();
        std::string transcript = session.output_bytes();
        std::erase(transcript, '\r');
        for (std::size_t i = 0; i < kGeneral.size(); ++i) {
            EXPECT_NE(transcript.find(kPrompts[i] + kGeneral[i] + "\n"), std::string::npos)
                << (at_once ? "typed ahead: " : "key by key: ") << kPrompts[i] << "\n"
                << transcript;
        }
    }
}

// A board in front of the program may pass every line feed on as CR LF, as a terminal's ONLCR
// does. Every profile's screens are the same either way: the program's bytes, with each line
// feed made CR LF, drawn by a second emulator, show what the terminal shows, at each step from
// the title to replies on the general questions' rows.
TEST(TerminalKinds, ScreensAreTheSameBehindALinkThatAddsCarriageReturns) {
    for (const char* term : {"xterm", "linux", "screen", "ansi-bbs"}) {
        WorkFolder folder;
        folder.write("aldoran.add", "Join us!\r\n  an indented line\r\n");
        SessionOptions options = program_in(folder);
        options.term = term;
        TerminalSession session(options);
        auto expect_same_behind_the_link = [&](const std::string& step) {
            std::string translated;
            for (const char c : session.output_bytes()) {
                if (c == '\n') translated += '\r';
                translated += c;
            }
            test_support::ScreenReader behind({});
            behind.write(translated);
            EXPECT_EQ(behind.screen_text(), session.screen_text()) << term << ", " << step;
            EXPECT_EQ(behind.cursor_row(), session.cursor_row()) << term << ", " << step;
            EXPECT_EQ(behind.cursor_col(), session.cursor_col()) << term << ", " << step;
        };
        ASSERT_TRUE(session.wait_until([](const TerminalSession& s) {
            return s.cursor_visible() && s.screen_text().find("Press Any Key") != std::string::npos;
        })) << term;
        expect_same_behind_the_link("the title");
        session.type("\r");
        ASSERT_TRUE(session.wait_for_text(kPrompts[0])) << term;
        for (std::size_t i = 0; i < 4; ++i) {
            ASSERT_TRUE(session.wait_until([&](const TerminalSession& s) {
                return s.cursor_visible() && s.screen_text().find(kPrompts[i]) != std::string::npos;
            })) << term;
            session.type(kGeneral[i] + "\x7f\x7f" + kGeneral[i].substr(kGeneral[i].size() - 2) +
                         "\r");
        }
        ASSERT_TRUE(session.wait_until([](const TerminalSession& s) {
            return s.cursor_visible() &&
                   s.screen_text().find("Street Address: ") != std::string::npos;
        })) << term;
        expect_same_behind_the_link("the general questions");
    }
}

// The advert's box through locales: UTF-8 where the locale's name says so even when it is not
// installed, DEC line drawing (never a byte above 0x7F) for any other character set; the charset
// setting overrides either.
TEST(TerminalKinds, GlyphsReachTheTerminalInAFormItShows) {
    enum Form { utf8, line_drawing, code_page };
    struct Case {
        const char* lc_all;
        const char* lang;
        const char* charset;  // the setting; empty: none
        Form form;
    };
    for (const Case& c :
         {Case{"en_US.UTF-8", "", "", utf8}, Case{"", "de_DE.utf8", "", utf8},
          Case{"C.UTF-8", "", "", utf8}, Case{"C", "", "", line_drawing},
          Case{"de_DE.ISO-8859-1", "", "", line_drawing}, Case{"", "", "", line_drawing},
          Case{"C", "", "utf-8", utf8}, Case{"C.UTF-8", "", "cp437", code_page}}) {
        WorkFolder folder;
        folder.write("aldoran.add", "\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97 box\r\n");  // "╔═╗ box"
        if (*c.charset != '\0') {
            folder.write("aldoran.ini", std::string("[display]\ncharset = ") + c.charset + "\n");
        }
        SessionOptions options = program_in(folder);
        options.locale = c.lc_all;
        if (*c.lang != '\0') options.env.emplace_back("LANG", c.lang);
        TerminalSession session(options);
        const std::string context =
            std::string("LC_ALL=") + c.lc_all + " LANG=" + c.lang + " charset=" + c.charset;
        ASSERT_TRUE(session.wait_for_text("Press Any Key")) << context << session.screen_text();
        const std::string& bytes = session.output_bytes();
        const bool high_bytes = std::any_of(bytes.begin(), bytes.end(), [](char b) {
            return static_cast<unsigned char>(b) >= 0x80;
        });
        switch (c.form) {
            case utf8:
                EXPECT_TRUE(
                    session.row_text(4).starts_with("\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97 box"))
                    << context;
                break;
            case line_drawing:
                EXPECT_FALSE(high_bytes) << context;
                EXPECT_NE(bytes.find("\x1b(0lqk"), std::string::npos) << context;
                // libvterm shows the line-drawing set as single-line box characters.
                EXPECT_TRUE(
                    session.row_text(4).starts_with("\xe2\x94\x8c\xe2\x94\x80\xe2\x94\x90 box"))
                    << context;
                break;
            case code_page:
                EXPECT_NE(bytes.find("\xc9\xcd\xbb"), std::string::npos) << context;
                break;
        }
    }
}

// A window too short or too narrow for the screen says so on its last row until it is enlarged;
// 80x24 shows everything but the model's bottom line and needs no notice.
TEST(TerminalKinds, AWindowTooSmallForTheScreenSaysSo) {
    WorkFolder folder;
    folder.write("aldoran.add", "Join us!\r\n");
    SessionOptions options = program_in(folder);
    options.rows = 20;
    options.cols = 80;
    TerminalSession session(options);
    ASSERT_TRUE(session.wait_for_text("Press Any Key")) << session.screen_text();
    ASSERT_TRUE(session.wait_for_text("enlarge the window to 80x25")) << session.screen_text();
    EXPECT_EQ(session.row_text(20).substr(0, 27), "enlarge the window to 80x25");

    session.resize(24, 80);
    ASSERT_TRUE(session.wait_until([](const TerminalSession& s) {
        return s.screen_text().find("enlarge") == std::string::npos &&
               s.screen_text().find("Press Any Key") != std::string::npos;
    })) << session.screen_text();

    session.resize(24, 60);
    ASSERT_TRUE(session.wait_for_text("enlarge the window to 80x25")) << session.screen_text();
    EXPECT_EQ(session.row_text(24).substr(0, 27), "enlarge the window to 80x25");
    session.type("\r");
    ASSERT_TRUE(session.wait_for_text("Handle:")) << session.screen_text();
    EXPECT_EQ(session.row_text(24).substr(0, 27), "enlarge the window to 80x25");

    // Taller than the screen but too narrow: the notice stands below the model's rows.
    session.resize(40, 60);
    ASSERT_TRUE(session.wait_until([](const TerminalSession& s) {
        return s.row_text(40).starts_with("enlarge the window to 80x25");
    })) << session.screen_text();
    session.type("hh\r");
    ASSERT_TRUE(session.wait_for_text("Short Handle:")) << session.screen_text();
}

// Whichever row the program ends on, the notice goes with it; the end's lines end in CR LF.
TEST(TerminalKinds, TheSizeNoticeIsClearedAtTheEnd) {
    for (const int rows : {20, 12}) {
        SCOPED_TRACE(rows);
        WorkFolder folder;
        folder.write("aldoran.add", "Join us!\r\n");
        SessionOptions options = program_in(folder);
        options.rows = rows;
        options.cols = 60;
        TerminalSession session(options);
        ASSERT_TRUE(session.wait_until([](const TerminalSession& s) {
            return s.cursor_visible() &&
                   s.screen_text().find("Press Any Key") != std::string::npos &&
                   s.screen_text().find("enlarge the window to 80x25") != std::string::npos;
        })) << session.screen_text();
        session.type("\r");
        ASSERT_TRUE(session.wait_for_text("Handle:")) << session.screen_text();
        session.type("\x03");
        ASSERT_TRUE(session.wait_for_text("Hit any key to return to system"))
            << session.screen_text();
        ASSERT_EQ(session.answer_closing_prompt("x"), 0) << session.screen_text();
        EXPECT_EQ(session.screen_text().find("enlarge"), std::string::npos)
            << session.screen_text();
        EXPECT_NE(session.screen_text().find("*Break*"), std::string::npos)
            << session.screen_text();
        EXPECT_EQ(session.output_bytes().find("\r\r\n"), std::string::npos) << "a line end";
    }
}

// Enlarged while the closing prompt waits, the window keeps its old last row where the notice
// was: the notice must go all the same, not a blank row of the larger window.
TEST(TerminalKinds, TheSizeNoticeGoesWhenTheWindowIsEnlargedAtTheClosingPrompt) {
    WorkFolder folder;
    folder.write("aldoran.add", "Join us!\r\n");
    SessionOptions options = program_in(folder);
    options.rows = 20;
    options.cols = 60;
    TerminalSession session(options);
    ASSERT_TRUE(session.wait_until([](const TerminalSession& s) {
        return s.cursor_visible() && s.screen_text().find("Press Any Key") != std::string::npos &&
               s.screen_text().find("enlarge the window to 80x25") != std::string::npos;
    })) << session.screen_text();
    session.type("\x03");
    ASSERT_TRUE(session.wait_for_text("Hit any key to return to system")) << session.screen_text();
    session.resize(25, 80);
    ASSERT_EQ(session.answer_closing_prompt("x"), 0) << session.screen_text();
    EXPECT_EQ(session.screen_text().find("enlarge"), std::string::npos) << session.screen_text();
    EXPECT_NE(session.screen_text().find("Hit any key to return to system"), std::string::npos)
        << session.screen_text();
}

}  // namespace
}  // namespace terminal_test
