#pragma once

#include <chrono>
#include <memory>

#include "platform/byte_stream.hpp"
#include "platform/terminal_size.hpp"
#include "questionnaire/settings.hpp"
#include "terminal/terminal_profile.hpp"
#include "terminal/terminal_view.hpp"

// Which view and which glyph form a console gets, decided in one place from the profile, the
// setting and the locale.

namespace program {

// How glyphs reach a terminal the program was started on: the setting, else the profile, else
// the user's locale.
terminal::GlyphEncoding glyph_encoding(questionnaire::Charset charset,
                                       const terminal::TerminalProfile& profile,
                                       bool locale_is_utf8);

// How glyphs reach a caller on a socket: the board's locale says nothing about the caller's
// terminal, so only the setting and the profile count.
terminal::GlyphEncoding caller_glyph_encoding(questionnaire::Charset charset,
                                              const terminal::TerminalProfile& profile);

// How long a lone Esc from a caller waits: keys cross a network.
std::chrono::milliseconds caller_escape_timeout(const terminal::TerminalProfile& profile);

// The view that draws the screen model for this profile: a screen renderer, or the teletype
// view for a terminal without cursor addressing.
std::unique_ptr<terminal::TerminalView> make_view(const terminal::TerminalProfile& profile,
                                                  terminal::GlyphEncoding encoding, bool colour,
                                                  platform::TerminalSize size,
                                                  platform::ByteSink& console);

}  // namespace program
