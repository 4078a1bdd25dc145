#include "program/view_choice.hpp"

#include <algorithm>

#include "terminal/screen_renderer.hpp"
#include "terminal/teletype_renderer.hpp"

namespace program {

terminal::GlyphEncoding glyph_encoding(questionnaire::Charset charset,
                                       const terminal::TerminalProfile& profile,
                                       bool locale_is_utf8) {
    switch (charset) {
        case questionnaire::Charset::code_page:
            return terminal::GlyphEncoding::code_page;
        case questionnaire::Charset::utf8:
            return terminal::GlyphEncoding::utf8;
        case questionnaire::Charset::automatic:
            break;
    }
    if (profile.raw_code_page) return terminal::GlyphEncoding::code_page;
    // A terminal of another character set would show code page 437 bytes as its own letters.
    return locale_is_utf8 ? terminal::GlyphEncoding::utf8 : terminal::GlyphEncoding::ascii;
}

terminal::GlyphEncoding caller_glyph_encoding(questionnaire::Charset charset,
                                              const terminal::TerminalProfile& profile) {
    // A caller who has only plain ASCII (the board said so, or its terminal is a teletype)
    // cannot show any other form, whatever the board's setting says of its callers at large.
    if (profile.teletype) return terminal::GlyphEncoding::plain_ascii;
    // UTF-8 is the form of the terminals that do not take code page 437 bytes.
    if (charset == questionnaire::Charset::automatic && !profile.raw_code_page) {
        return terminal::GlyphEncoding::utf8;
    }
    return glyph_encoding(charset, profile, false);
}

std::chrono::milliseconds caller_escape_timeout(const terminal::TerminalProfile& profile) {
    // As long as the PC-ANSI profile's, the terminals of callers across a network.
    return std::max(profile.escape_timeout, terminal::profile_for_term("").escape_timeout);
}

std::unique_ptr<terminal::TerminalView> make_view(const terminal::TerminalProfile& profile,
                                                  terminal::GlyphEncoding encoding, bool colour,
                                                  platform::TerminalSize size,
                                                  platform::ByteSink& console) {
    if (profile.teletype) return std::make_unique<terminal::TeletypeRenderer>(encoding, console);
    terminal::RendererOptions options;
    options.profile = &profile;
    options.encoding = encoding;
    options.colour = colour;
    return std::make_unique<terminal::ScreenRenderer>(options, size, console);
}

}  // namespace program
