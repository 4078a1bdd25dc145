/*
 * Runs append_pen_change over a table of colour changes and compares the exact escape bytes it
 * adds. A case goes from an old attribute byte, or none when the pen is unknown, to a new one
 * under one of four styles. When nothing visible changes, no bytes are expected.
 */
#include "terminal/sgr.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace terminal {
namespace {

TEST(PenChange, TableOfChanges) {
    const PenStyle aixterm{};
    const PenStyle bold_bright{.bright = BrightColours::bold};
    const PenStyle pc_ansi{.bright = BrightColours::bold, .partial_resets = false};
    const PenStyle no_colour{.colour = false};
    struct Case {
        const char* what;
        PenStyle style;
        std::optional<std::uint8_t> from;
        std::uint8_t to;
        const char* bytes;
    };
    // The low four bits are the foreground, the next three the background and the top bit blink:
    // 0x9E gives 93, 44 and 5, after a 0 because the old pen is unknown.
    const Case cases[] = {
        {"unknown pen: everything", aixterm, std::nullopt, 0x07, "\x1b[0;37;40m"},
        {"unknown pen, bold for bright", bold_bright, std::nullopt, 0x09, "\x1b[0;1;34;40m"},
        {"unknown pen, blink", aixterm, std::nullopt, 0x9E, "\x1b[0;5;93;44m"},
        {"same pen", aixterm, 0x1E, 0x1E, ""},
        {"bright foreground", aixterm, 0x07, 0x09, "\x1b[94m"},
        {"bright by bold", bold_bright, 0x07, 0x09, "\x1b[1;34m"},
        {"bold off takes the colour along", bold_bright, 0x09, 0x01, "\x1b[22;34m"},
        {"bold off without SGR 22", pc_ansi, 0x09, 0x01, "\x1b[0;34;40m"},
        {"blink off", aixterm, 0x87, 0x07, "\x1b[25m"},
        {"blink off without SGR 25", pc_ansi, 0x87, 0x07, "\x1b[0;37;40m"},
        {"background and foreground", aixterm, 0x07, 0x4E, "\x1b[93;41m"},
        {"no colour: colours cost nothing", no_colour, 0x07, 0x4E, ""},
        {"no colour: blink still shows", no_colour, 0x07, 0x87, "\x1b[5m"},
        {"no colour: unknown pen", no_colour, std::nullopt, 0x1F, "\x1b[0m"},
    };
    for (const Case& c : cases) {
        // Text already in the string must survive, which proves the function appends.
        std::string out = "kept";
        append_pen_change(out, c.style, c.from, c.to);
        EXPECT_EQ(out, std::string("kept") + c.bytes) << c.what;
    }
}

}  // namespace
}  // namespace terminal
