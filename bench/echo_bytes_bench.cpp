// What the terminal is sent for one key of a reply: the line editor and the screen model driving
// the real renderer, with every byte counted. Reported per key as the counter bytes_per_key.

#include <benchmark/benchmark.h>

#include <deque>
#include <string>
#include <vector>

#include "console/line_editor.hpp"
#include "console/screen_state.hpp"
#include "terminal/screen_renderer.hpp"
#include "terminal/terminal_profile.hpp"

namespace {

using terminal::Key;
using terminal::KeyName;

struct CountingTerminal final : platform::ByteSink {
    std::size_t bytes = 0;
    void write(std::string_view b) override { bytes += b.size(); }
};

// Keys typed at ordinary speed (none waiting), noting how many bytes the terminal had been sent
// each time the editor waited for the next one.
class TypedKeys final : public terminal::KeySource {
  public:
    TypedKeys(const CountingTerminal& terminal, std::vector<Key> keys)
        : terminal_(terminal), keys_(keys.begin(), keys.end()) {}

    bool key_waiting() override { return false; }
    Key read_key() override {
        sent_at_wait.push_back(terminal_.bytes);
        const Key key = keys_.front();
        keys_.pop_front();
        return key;
    }
    void discard_type_ahead() override {}

    std::vector<std::size_t> sent_at_wait;

  private:
    const CountingTerminal& terminal_;
    std::deque<Key> keys_;
};

Key character(std::uint8_t code) {
    return Key{.code = code};
}

Key named(KeyName name) {
    return Key{.name = name};
}

// Types the keys after a prompt and returns the bytes the terminal was sent for each key from
// `measured` on (the bytes between waiting before it and waiting after it).
std::vector<std::size_t> bytes_per_key(const std::vector<Key>& keys, std::size_t measured) {
    CountingTerminal terminal;
    terminal::RendererOptions options;
    options.profile = &terminal::profile_for_term("xterm-256color");
    options.encoding = terminal::GlyphEncoding::utf8;
    terminal::ScreenRenderer renderer(options, {25, 80}, terminal);
    CountingTerminal standard_output;
    console::ScreenState screen({}, &renderer, standard_output);
    screen.clear_screen();
    screen.write_text("Handle: ");

    std::vector<Key> script = keys;
    script.push_back(character(13));
    TypedKeys typed(terminal, script);
    console::LineEditor editor(screen, {}, &typed, nullptr);
    benchmark::DoNotOptimize(editor.read_reply_line());

    std::vector<std::size_t> counts;
    for (std::size_t i = measured; i + 1 < typed.sent_at_wait.size(); ++i)
        counts.push_back(typed.sent_at_wait[i + 1] - typed.sent_at_wait[i]);
    return counts;
}

// A character typed at the end of the reply: the goal is that glyph's bytes and nothing more
// (1 for 'a', 2 for the UTF-8 of code page 437's 0x82, e with acute).
void BM_CharacterTypedAtTheEnd(benchmark::State& state) {
    const auto glyph = static_cast<std::uint8_t>(state.range(0));
    const std::vector<Key> keys(60, character(glyph));
    std::size_t bytes = 0;
    std::size_t count = 0;
    for (auto _ : state) {
        // The first key's wait also draws the whole screen; it is not counted.
        for (std::size_t b : bytes_per_key(keys, 1)) {
            bytes += b;
            ++count;
        }
    }
    state.counters["bytes_per_key"] = static_cast<double>(bytes) / static_cast<double>(count);
}
BENCHMARK(BM_CharacterTypedAtTheEnd)->Arg('a')->Arg(0x82);

// One character inserted in the middle of a 60-character reply: the goal is the rewritten tail
// (31 glyphs) and one cursor move back.
void BM_CharacterInsertedInTheMiddle(benchmark::State& state) {
    // Letters that differ, so that the whole tail really changes on the screen.
    std::vector<Key> keys;
    for (int i = 0; i < 60; ++i)
        keys.push_back(character(static_cast<std::uint8_t>('a' + i % 26)));
    keys.insert(keys.end(), 30, named(KeyName::left));
    keys.push_back(named(KeyName::insert));
    keys.push_back(character('X'));
    const std::size_t inserted = keys.size() - 1;
    std::size_t bytes = 0;
    for (auto _ : state)
        bytes = bytes_per_key(keys, inserted).at(0);
    state.counters["bytes_per_key"] = static_cast<double>(bytes);
}
BENCHMARK(BM_CharacterInsertedInTheMiddle);

}  // namespace

BENCHMARK_MAIN();
