#pragma once

#include <vterm.h>

#include <memory>
#include <string_view>
#include <vector>

#include "platform/terminal_size.hpp"

namespace terminal {

// How the terminal behind the bytes behaves where libvterm alone would not.
struct TerminalKind {
    bool pc_ansi = false;       // code page 437 bytes; wraps as soon as the last column is written
    bool crlf_link = false;     // a telnet link that turns every line feed into CR LF
    bool erases_in_pen = true;  // background-colour erase
};

// A real terminal emulator (libvterm) fed a renderer's bytes, with what libvterm does not model put
// in front of it: a PC-ANSI caller behind a link, and a terminal without background-colour erase,
// whose erased cells are tracked as "plain": in the terminal's own colours, whatever the pen said.
class CheckingTerminal {
  public:
    CheckingTerminal(TerminalKind kind, platform::TerminalSize size);
    ~CheckingTerminal();
    CheckingTerminal(const CheckingTerminal&) = delete;
    CheckingTerminal& operator=(const CheckingTerminal&) = delete;

    void feed(std::string_view bytes);
    void resize(platform::TerminalSize size);

    // Rows and columns 1-based.
    VTermScreenCell cell(int row, int col) const;
    bool plain(int row, int col) const;
    int cursor_row() const;
    int cursor_col() const;
    platform::TerminalSize size() const { return size_; }

  private:
    void pass(std::string_view bytes);
    void pass_glyph(std::uint8_t byte);
    static int on_putglyph(VTermGlyphInfo* info, VTermPos pos, void* user);
    static int on_moverect(VTermRect dest, VTermRect src, void* user);
    static int on_erase(VTermRect rect, int selective, void* user);
    void mark(VTermRect rect, bool value);

    TerminalKind kind_;
    platform::TerminalSize size_;
    std::unique_ptr<VTerm, void (*)(VTerm*)> screen_vt_;
    std::unique_ptr<VTerm, void (*)(VTerm*)> mask_vt_;  // state only: erases and glyphs
    VTermStateCallbacks mask_callbacks_{};
    std::vector<bool> plain_;
    enum class Parse { text, escape, control_sequence } parse_ = Parse::text;
};

}  // namespace terminal
