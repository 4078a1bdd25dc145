#include "terminal/terminal_profile.hpp"

#include <array>
#include <cctype>
#include <string>

namespace terminal {

namespace {

using namespace std::chrono_literals;

constexpr TerminalProfile kXterm{.name = "xterm"};

// GNU screen passes no cursor-shape request through, and erases in its own colours unless its
// TERM says it was told to erase in the pen's (screen-bce, screen-256color-bce).
constexpr TerminalProfile kScreen{
    .name = "screen",
    .cursor_shapes = CursorShapes::none,
    .background_colour_erase = false,
};
constexpr TerminalProfile kScreenWithErase{.name = "screen-bce",
                                           .cursor_shapes = CursorShapes::none};

constexpr TerminalProfile kLinuxConsole{
    .name = "linux",
    .bright = BrightColours::bold,
    .cursor_shapes = CursorShapes::linux_vga,
};

// Bulletin-board callers: eight colours with bold, code page 437 bytes, immediate wrap, no
// scroll region, and a network between the caller and us.
constexpr TerminalProfile kPcAnsi{
    .name = "pc-ansi",
    .bright = BrightColours::bold,
    .cursor_shapes = CursorShapes::none,
    .partial_sgr_resets = false,
    .scroll_region = false,
    .wraps_at_last_column = true,
    .line_drawing = false,
    .raw_code_page = true,
    .escape_timeout = 400ms,
};

constexpr TerminalProfile kDumb{.name = "dumb", .teletype = true, .line_drawing = false};

bool starts_with(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

// The profile a name is known by; none for a name the table does not hold.
const TerminalProfile* named_profile(std::string_view term, bool inside_tmux) {
    if (term.empty()) return &kPcAnsi;
    if (term == "dumb" || term == "emacs") return &kDumb;
    if (term == "linux" || starts_with(term, "linux-")) return &kLinuxConsole;
    constexpr std::array<std::string_view, 8> pc_ansi{"ansi", "ansi-bbs", "ansi.sys", "ansisys",
                                                      "pc3",  "pcansi",   "syncterm", "cons25"};
    for (std::string_view name : pc_ansi) {
        if (term == name || (starts_with(term, name) && term[name.size()] == '-')) return &kPcAnsi;
    }
    if (starts_with(term, "screen") && !inside_tmux) {
        return term.ends_with("-bce") ? &kScreenWithErase : &kScreen;
    }
    // screen inside tmux, and the families that take the xterm profile.
    for (std::string_view family : {"screen", "xterm", "vte", "tmux", "rxvt"}) {
        if (starts_with(term, family)) return &kXterm;
    }
    return nullptr;
}

std::string lower_case(std::string_view name) {
    std::string lower(name);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

}  // namespace

const TerminalProfile& profile_for_term(std::string_view term, bool inside_tmux) {
    const TerminalProfile* named = named_profile(term, inside_tmux);
    return named != nullptr ? *named : kXterm;
}

const TerminalProfile& profile_for_terminal_type(std::string_view name) {
    return profile_for_term(lower_case(name));
}

bool known_terminal_type(std::string_view name) {
    return !name.empty() && named_profile(lower_case(name), false) != nullptr;
}

}  // namespace terminal
