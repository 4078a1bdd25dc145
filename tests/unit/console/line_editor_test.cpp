/*
 * Drives the line editor with scripted keys or redirected bytes and checks the reply, the cursor,
 * the insert flag, the bells and the screen. A script holds keys and pauses, and the pauses decide
 * when characters gathered in a batch are put into the reply. Rig joins the scripted sources, a
 * screen and an editor; the sources call back into it just before they hand over a key or byte, so
 * the screen is compared with the reply at every such point. A prompt has to be written through
 * Rig before a read, because the check counts cells from where that prompt began. A table of cases
 * covers the editing keys, and the tests after it cover screen edges, scrolling, type-ahead, Break
 * and redirection.
 */
#include "console/line_editor.hpp"

#include "tests/support/byte_sinks.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "console/run_time_error.hpp"
#include "tests/support/fake_display.hpp"

namespace console {
namespace {

using terminal::Key;
using terminal::KeyName;
namespace modifier = terminal::modifier;

// Keys as they reach the editor; a pause (nullopt) means that no key is waiting at that point.
using Script = std::vector<std::optional<Key>>;

// Joins scripts with their pauses kept: kHome + typed("X") is Home, pause, X, pause. The left side
// is taken by value, so shared constants such as kHome stay unchanged.
Script operator+(Script a, const Script& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Key character(std::uint8_t code, std::uint8_t modifiers = 0) {
    return Key{.code = code, .modifiers = modifiers};
}

// Typed at ordinary speed: no key is waiting after each one.
Script typed(const std::string& text) {
    Script s;
    for (char c : text) {
        s.push_back(character(static_cast<std::uint8_t>(c)));
        s.push_back(std::nullopt);
    }
    return s;
}

// Arrives at once, as a paste or type-ahead does.
Script pasted(const std::string& text) {
    Script s;
    for (char c : text)
        s.push_back(character(static_cast<std::uint8_t>(c)));
    // The one pause comes after the last character. At all the others the editor sees a further
    // key waiting, which is what lets a batch build up.
    s.push_back(std::nullopt);
    return s;
}

Script code(std::uint8_t c, std::uint8_t modifiers = 0) {
    return {character(c, modifiers), std::nullopt};
}

Script key(KeyName name, std::uint8_t modifiers = 0) {
    return {Key{.name = name, .modifiers = modifiers}, std::nullopt};
}

std::string letters(int n, char c = 'a') {
    return std::string(static_cast<std::size_t>(n), c);
}

// Thrown when a read wants a key after the script has run out, so that a reply that does not end
// at its Enter fails the test instead of waiting forever.
struct NoMoreKeys {};

// A keyboard played from a script. The callback runs before a key is handed over, so it sees the
// editor as the keys before that one left it.
class ScriptedKeys final : public terminal::KeySource {
  public:
    explicit ScriptedKeys(std::function<void()> on_wait) : on_wait_(std::move(on_wait)) {}

    void add(const Script& script) { script_.insert(script_.end(), script.begin(), script.end()); }
    bool discarded() const { return discarded_; }

    // False at a pause as well as at the end of the script. The pause stays in place here;
    // read_key() takes it away.
    bool key_waiting() override { return !script_.empty() && script_.front().has_value(); }
    Key read_key() override {
        // A read waits until a key comes, so the pauses in front of the next key are passed over.
        // Several in a row count as one.
        while (!script_.empty() && !script_.front())
            script_.pop_front();
        if (script_.empty()) throw NoMoreKeys{};
        // Called after the check for an empty script, so a read that finds no key records no wait,
        // and before the key is removed from the script.
        on_wait_();
        const Key key = *script_.front();
        script_.pop_front();
        return key;
    }
    // Drops keys and pauses alike, and remembers the call so that the Break test can tell a
    // discarded script from one that was read to its end.
    void discard_type_ahead() override {
        script_.clear();
        discarded_ = true;
    }

  private:
    std::function<void()> on_wait_;
    std::deque<std::optional<Key>> script_;
    bool discarded_ = false;
};

// Redirected standard input: every byte is there at once.
class ScriptedBytes final : public platform::ByteSource {
  public:
    explicit ScriptedBytes(std::function<void()> on_wait) : on_wait_(std::move(on_wait)) {}

    void add(const std::string& bytes) { bytes_ += bytes; }

    std::optional<std::uint8_t> read_byte() override {
        // At the end next_ stays where it is, so later reads report the end again, unless add()
        // has brought more bytes. The test that asks once more after the end relies on this.
        if (next_ == bytes_.size()) return std::nullopt;
        on_wait_();
        return static_cast<std::uint8_t>(bytes_[next_++]);
    }
    // True even when the bytes have run out, so the editor gets no pause at which to put an
    // unfinished batch. That is why the end of input can drop one.
    bool byte_ready() const override { return true; }

  private:
    std::function<void()> on_wait_;
    std::string bytes_;
    std::size_t next_ = 0;
};

using RecordingDisplay = test_support::FakeDisplay;

using RecordingSink = test_support::CapturedBytes;

// The state of the editor while a key was awaited.
struct Wait {
    std::string reply;
    std::size_t cursor;
    bool insert;
};

// A screen, an editor and its keys. While a key is awaited it checks what a person sees: the
// prompt and the reply, blanks after them, and the cursor on the cell of the cursor index, as an
// underline in overwrite mode and a half block in insert mode.
class Rig {
  public:
    explicit Rig(ConsoleFlags flags = {})
        : flags_(flags),
          screen_(setup_for(flags), shows(flags) ? &display_ : nullptr, out_),
          keys_([this] { on_wait(); }),
          bytes_([this] { on_wait(); }),
          editor_(screen_, flags, &keys_, &bytes_) {
        screen_.clear_screen();
    }

    // Writes the prompt with the output position at this row (1 to 24).
    void prompt(const std::string& text, int row = 1) {
        // Moves down only: when the position is already at or below the row asked for, the prompt
        // goes where the position stands.
        while (screen_.position().row < row)
            screen_.new_line();
        // With standard output redirected the prompt goes there, not to the console's screen.
        prompt_ = screen_.mode() == OutputMode::screen ? text : "";
        // Row and scroll count are taken before the text is written, because writing it may itself
        // scroll the viewport; place_at() then works out where the prompt's first cell has gone.
        prompt_row_ = screen_.position().row;
        scrolls_at_prompt_ = screen_.frame().scrolls;
        screen_.write_text(text);
    }

    // Adds the Enter itself, so callers leave it out, and the last recorded wait is the state
    // after all their keys, as Enter is awaited.
    std::string read(const Script& keys) {
        keys_.add(keys + code(13));
        return editor_.read_reply_line();
    }
    // Adds no CR, unlike read(): a test has to give it, or leave it out to reach the end of the
    // input.
    std::string read_bytes(const std::string& bytes) {
        bytes_.add(bytes);
        return editor_.read_reply_line();
    }

    ScreenState& screen() { return screen_; }
    LineEditor& editor() { return editor_; }
    ScriptedKeys& keys() { return keys_; }
    ScriptedBytes& bytes() { return bytes_; }
    const std::vector<Wait>& waits() const { return waits_; }
    const std::string& output() const { return out_.bytes; }
    int presents() const { return display_.presents; }
    // A bell may reach the display or go into the redirected output as a BEL character, depending
    // on the flags, so the two are added up.
    int bells() const {
        return display_.bells +
               static_cast<int>(std::count(out_.bytes.begin(), out_.bytes.end(), '\a'));
    }
    std::string row_text(int row) const {
        std::string text;
        for (int col = 1; col <= screen_.width(); ++col)
            text += static_cast<char>(screen_.cell(row, col).glyph);
        // For a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole text
        // is erased and the row reads as "".
        text.erase(text.find_last_not_of(' ') + 1);
        return text;
    }
    // Where on the screen the reply position stands now.
    Position place_of(std::size_t index) const {
        return place_at(static_cast<int>(prompt_.size() + index));
    }

  private:
    // One console end is enough for a visible screen: with output redirected the keys are still
    // echoed there, and with input redirected the reply still shows.
    static bool shows(ConsoleFlags f) { return f.input_is_console || f.output_is_console; }
    static ScreenSetup setup_for(ConsoleFlags f) {
        ScreenSetup setup;
        setup.mode = f.output_is_console ? OutputMode::screen : OutputMode::stream;
        return setup;
    }

    // The cell this many cells after the prompt's first one, counting the rows it has scrolled.
    Position place_at(int offset) const {
        // Rows scrolled since the prompt move its first cell up. For "Q? " on row 24 and a reply
        // of 200, the offset is 203 and the viewport has scrolled twice: row 24 - 2 + 203 / 80 =
        // 24, column 203 % 80 + 1 = 44.
        const int rows_up = static_cast<int>(screen_.frame().scrolls - scrolls_at_prompt_);
        return {prompt_row_ - rows_up + offset / screen_.width(), offset % screen_.width() + 1};
    }

    void on_wait() {
        // Recorded before the return below, so waits() is filled even when both ends are
        // redirected and there is no screen to check.
        waits_.push_back(
            {std::string(editor_.reply()), editor_.cursor_index(), editor_.insert_mode()});
        if (!shows(flags_)) return;
        const Wait& w = waits_.back();
        SCOPED_TRACE("waiting with reply \"" + w.reply + "\"");
        // Built from the reply alone. Characters still held in a batch are not part of it yet, so
        // they must not show on the screen either.
        const std::string text = prompt_ + w.reply;
        // Everything from the prompt to the viewport's end: the text, then blanks only.
        for (int i = 0;; ++i) {
            const auto [row, col] = place_at(i);
            // The last row is left out: it belongs to the label bar, not to the viewport.
            if (row > screen_.height() - 1) break;
            const auto at = static_cast<std::size_t>(i);
            const std::uint8_t expected =
                at < text.size() ? static_cast<std::uint8_t>(text[at]) : ' ';
            if (screen_.cell(row, col).glyph != expected) {
                ADD_FAILURE() << "cell " << row << "," << col << " holds "
                              << int(screen_.cell(row, col).glyph) << ", not " << int(expected);
                // Stops at the first wrong cell, since a reply drawn one cell off would otherwise
                // report nearly all the cells after it.
                break;
            }
        }
        EXPECT_EQ(screen_.position(), place_of(w.cursor)) << "cursor index " << w.cursor;
        EXPECT_EQ(screen_.cursor(), w.insert ? CursorShape::half_block : CursorShape::underline);
    }

    // The order of the members matters, as they are built in it: screen_ is given display_ and
    // out_, and editor_ is given screen_ and both sources, so each has to come after what it uses.
    ConsoleFlags flags_;
    RecordingDisplay display_;
    RecordingSink out_;
    ScreenState screen_;
    ScriptedKeys keys_;
    ScriptedBytes bytes_;
    LineEditor editor_;
    std::string prompt_;
    int prompt_row_ = 1;
    std::uint64_t scrolls_at_prompt_ = 0;
    std::vector<Wait> waits_;
};

// Each of these ends in a pause, so in a script the editor finds no further key waiting after it.
const Script kHome = key(KeyName::home);
const Script kEnd = key(KeyName::end);
const Script kLeft = key(KeyName::left);
const Script kRight = key(KeyName::right);
const Script kIns = key(KeyName::insert);
const Script kDel = key(KeyName::del);
const Script kBackspace = code(8);
const Script kTab = code(9);
const Script kWordLeft = key(KeyName::left, modifier::ctrl);
const Script kWordRight = key(KeyName::right, modifier::ctrl);

struct EditCase {
    const char* name;
    Script keys;  // Enter follows them
    std::string reply;
    std::size_t cursor;  // as Enter is awaited
    bool insert;
    int bells;
};

// GoogleTest finds this by its name and the type of its argument, and shows a failing case by its
// name rather than as a dump of its bytes.
void PrintTo(const EditCase& c, std::ostream* os) {
    *os << c.name;
}

class EditCases : public ::testing::TestWithParam<EditCase> {};

TEST_P(EditCases, GiveTheReplyCursorModeAndBells) {
    const EditCase& c = GetParam();
    Rig rig;
    rig.prompt("Q? ");
    EXPECT_EQ(rig.read(c.keys), c.reply);
    // Stops the test here if nothing was awaited, because back() on an empty vector is undefined.
    ASSERT_FALSE(rig.waits().empty());
    const Wait& at_enter = rig.waits().back();
    EXPECT_EQ(at_enter.reply, c.reply);
    EXPECT_EQ(at_enter.cursor, c.cursor);
    EXPECT_EQ(at_enter.insert, c.insert);
    EXPECT_EQ(rig.bells(), c.bells);
    EXPECT_EQ(rig.screen().position(), rig.place_of(c.reply.size())) << "left at the reply's end";
}

// A full reply: the cases below show that 255 characters are taken and that one more rings the
// bell.
const std::string k255 = letters(255);
const std::string kDigits = "0123456789";

// The limit cases turn on small sums. After 250 letters a batch of 6 would make 256, so none of it
// is taken and the bell rings once; a batch of 5 makes 255 and fits. Tab stops are 8 apart: with
// insert on and the cursor at 8, Tab puts 8 blanks and ends at 16, while at 250 the next stop is
// 256, past the limit, so it is refused. Backspace at the start deletes the character under the
// cursor, as Del does.
INSTANTIATE_TEST_SUITE_P(
    LineEditor, EditCases,
    ::testing::Values(
        EditCase{"typed", typed("hello"), "hello", 5, false, 0},
        EditCase{"overwrite_in_the_middle", typed("abcd") + kHome + typed("XY"), "XYcd", 2, false,
                 0},
        EditCase{"overwrite_past_the_end", typed("abcd") + kLeft + typed("XYZ"), "abcXYZ", 6, false,
                 0},
        EditCase{"insert_in_the_middle", typed("abcd") + kHome + kRight + kIns + typed("XY"),
                 "aXYbcd", 3, true, 0},
        EditCase{"insert_key_and_ctrl_r_toggle", kIns + code(18) + code(18), "", 0, true, 0},
        EditCase{"limit_typed_one_at_a_time", typed(k255 + "b"), k255, 255, false, 1},
        EditCase{"limit_as_a_batch_all_or_none",
                 typed(letters(250)) + pasted("bcdefg") + pasted("hijkl"), letters(250) + "hijkl",
                 255, false, 1},
        EditCase{"limit_in_insert_mode", typed(letters(254)) + kHome + kIns + pasted("xy"),
                 letters(254), 0, true, 1},
        EditCase{"full_reply_still_overwrites", typed(k255) + kHome + typed("b"),
                 "b" + letters(254), 1, false, 0},
        EditCase{"right_at_the_end_of_a_full_reply", typed(k255) + kRight, k255, 255, false, 1},
        EditCase{"tab_to_the_next_stop_of_the_reply", typed("abc") + kTab, "abc     ", 8, false, 0},
        EditCase{"tab_inserts_a_whole_stop", typed("abcdefghij") + kLeft + kLeft + kIns + kTab,
                 "abcdefgh        ij", 16, true, 0},
        EditCase{"tab_refused_at_250", typed(letters(250)) + kTab, letters(250), 250, false, 1},
        EditCase{"backspace_at_the_start", typed("abc") + kHome + kBackspace, "bc", 0, false, 0},
        EditCase{"backspace_in_the_middle", typed("abcd") + kLeft + kBackspace, "abd", 2, false, 0},
        EditCase{"del_under_the_cursor", typed("abcd") + kHome + kDel, "bcd", 0, false, 0},
        EditCase{"nothing_at_the_edges", kBackspace + kLeft + typed("ab") + kDel + kHome + kLeft,
                 "ab", 0, false, 0},
        EditCase{"two_rights_at_the_end", typed("ab") + kRight + kRight, "ab  ", 4, false, 0},
        EditCase{"right_inside_moves", typed("abc") + kHome + kRight + code(28), "abc", 2, false,
                 0},
        EditCase{"home_end_and_their_codes", typed("abc") + kHome + kEnd + code(11), "abc", 0,
                 false, 0},
        EditCase{"end_by_ctrl_n", typed("abc") + kHome + code(14), "abc", 3, false, 0},
        EditCase{"left_by_ctrl_bracket", typed("abc") + code(29), "abc", 2, false, 0},
        EditCase{"next_word_over_blanks", typed("abc  def") + kHome + kWordRight, "abc  def", 5,
                 false, 0},
        EditCase{"next_word_to_the_end", typed("abc  def") + kHome + kWordRight + code(6),
                 "abc  def", 8, false, 0},
        EditCase{"previous_word_from_the_end", typed("abc  def") + kWordLeft, "abc  def", 5, false,
                 0},
        EditCase{"previous_word_to_the_start", typed("abc  def") + kWordLeft + code(2), "abc  def",
                 0, false, 0},
        EditCase{"previous_word_inside_a_word",
                 typed("abc  def") + kHome + kRight + kRight + kWordLeft, "abc  def", 0, false, 0},
        EditCase{"punctuation_separates_words", typed("x-y") + kHome + kWordRight, "x-y", 2, false,
                 0},
        EditCase{"high_codes_separate_words", typed("a\x82z") + kHome + kWordRight, "a\x82z", 2,
                 false, 0},
        EditCase{"erase_to_the_end",
                 typed("abcdef") + kLeft + kLeft + kLeft + key(KeyName::end, modifier::ctrl), "abc",
                 3, false, 0},
        EditCase{"erase_to_the_end_by_ctrl_e", typed("abcdef") + kHome + kRight + code(5), "a", 1,
                 false, 0},
        EditCase{"esc_erases_the_reply", typed("abcdef") + kLeft + code(27) + typed("x"), "x", 1,
                 false, 0},
        EditCase{"ctrl_u_erases_the_reply", typed("abc") + code(21), "", 0, false, 0},
        EditCase{"ctrl_j_does_nothing", typed("ab") + code(10), "ab", 2, false, 0},
        EditCase{"control_codes_are_characters",
                 code(1) + code(4) + code(26) + code(127) + code(255), "\x01\x04\x1a\x7f\xff", 5,
                 false, 0},
        EditCase{"a_long_reply_edited_on_its_first_row",
                 typed(letters(100, 'b')) + kHome + kIns + typed("X") + kDel,
                 "X" + letters(99, 'b'), 1, true, 0},
        EditCase{"a_long_reply_shortened", typed(letters(170, 'c')) + kHome + code(5) + typed("d"),
                 "d", 1, false, 0},
        EditCase{"function_keys_do_nothing", typed("ab") + key(KeyName::f1) + key(KeyName::f12),
                 "ab", 2, false, 0}));

// Keys that only ring the bell, and keys that do nothing at all; neither touches the reply or
// the insert flag.
TEST(LineEditor, KeysWithNoUseHere) {
    struct Case {
        const char* name;
        Script key;
        int bells;
    };
    // The modifier decides as much as the key. Up alone rings and with Ctrl is silent; F5 alone is
    // silent and with Alt rings; Alt with a letter rings and with a period does not.
    const std::vector<Case> cases{
        {"up", key(KeyName::up), 1},
        {"down", key(KeyName::down), 1},
        {"shift_up", key(KeyName::up, modifier::shift), 1},
        {"ctrl_home", key(KeyName::home, modifier::ctrl), 1},
        {"ctrl_page_down", key(KeyName::page_down, modifier::ctrl), 1},
        {"page_up", key(KeyName::page_up), 1},
        {"page_down", key(KeyName::page_down), 1},
        {"ctrl_page_up", key(KeyName::page_up, modifier::ctrl), 1},
        {"shift_tab", key(KeyName::back_tab), 1},
        {"ctrl_g", code(7), 1},
        {"ctrl_l", code(12), 1},
        {"ctrl_caret", code(30), 1},
        {"ctrl_underscore", code(31), 1},
        {"ctrl_2", code(0), 1},
        {"alt_a", code('a', modifier::alt), 1},
        {"alt_z", code('Z', modifier::alt), 1},
        {"alt_5", code('5', modifier::alt), 1},
        {"alt_minus", code('-', modifier::alt), 1},
        {"alt_equals", code('=', modifier::alt), 1},
        {"shift_f1", key(KeyName::f1, modifier::shift), 1},
        {"ctrl_f12", key(KeyName::f12, modifier::ctrl), 1},
        {"alt_f5", key(KeyName::f5, modifier::alt), 1},
        {"f5", key(KeyName::f5), 0},
        {"alt_period", code('.', modifier::alt), 0},
        {"alt_enter", code(13, modifier::alt), 0},
        {"alt_left", key(KeyName::left, modifier::alt), 0},
        {"ctrl_up", key(KeyName::up, modifier::ctrl), 0},
        {"ctrl_insert", key(KeyName::insert, modifier::ctrl), 0},
        {"ctrl_del", key(KeyName::del, modifier::ctrl), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.prompt("Q? ");
        // Left and Ins come first to set up a state that could be disturbed: the cursor on the c,
        // at index 2, with insert on. The key under test comes next, and the checks read the state
        // at the following wait, the one for Enter.
        EXPECT_EQ(rig.read(typed("abc") + kLeft + kIns + c.key), "abc");
        EXPECT_EQ(rig.waits().back().cursor, 2u);
        EXPECT_TRUE(rig.waits().back().insert);
        EXPECT_EQ(rig.bells(), c.bells);
    }
}

TEST(LineEditor, WhichKeysTurnInsertModeOff) {
    struct Case {
        const char* name;
        Script key;
        bool insert_after;
    };
    // Cursor movements and the keys that erase to the end or the whole reply switch insert mode
    // off, and so does Ctrl+J, which leaves the reply alone. Backspace, Del, Tab, Ctrl+T and
    // ordinary characters leave it on.
    const std::vector<Case> cases{
        {"left", kLeft, false},
        {"right", kRight, false},
        {"home", kHome, false},
        {"end", kEnd, false},
        {"previous_word", kWordLeft, false},
        {"next_word", kWordRight, false},
        {"ctrl_end", key(KeyName::end, modifier::ctrl), false},
        {"esc", code(27), false},
        {"ctrl_u", code(21), false},
        {"ctrl_j", code(10), false},
        {"backspace", kBackspace, true},
        {"del", kDel, true},
        {"tab", kTab, true},
        {"ctrl_t", code(20), true},
        {"a_character", typed("z"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.prompt("Q? ");
        // Two Lefts put the cursor in the middle of abcd, so that the movements in both directions
        // and both deletions have something to act on.
        rig.read(typed("abcd") + kLeft + kLeft + kIns + c.key);
        EXPECT_EQ(rig.waits().back().insert, c.insert_after);
    }
    // And a new reply always starts in overwrite mode.
    Rig rig;
    rig.prompt("Q? ");
    rig.read(kIns);
    rig.screen().new_line();
    rig.prompt("R? ", 2);
    rig.read(typed("x"));
    EXPECT_FALSE(rig.waits().front().insert);
    // The waits of both reads are in one list: 0 awaits Ins, 1 awaits the first Enter with insert
    // on, and 2 awaits the x of the second reply, where it must be off again.
    EXPECT_FALSE(rig.waits()[2].insert);
}

TEST(LineEditor, AReplyEndingAtTheRightEdgeLeavesTheCursorOnTheNextRow) {
    Rig rig;
    rig.prompt("Q? ");
    // 77 characters after the three of the prompt fill row 1; moving back and forth over the
    // edge keeps the cursor off the pending wrap.
    EXPECT_EQ(rig.read(typed(letters(77)) + kLeft + kRight), letters(77));
    EXPECT_EQ(rig.waits().back().cursor, 77u);
    // Prompt and reply take 3 + 77 = 80 cells, exactly one row, so the place after the reply is
    // the first column of row 2.
    EXPECT_EQ(rig.screen().position(), (Position{2, 1}));
    rig.screen().new_line();
    EXPECT_EQ(rig.screen().position(), (Position{3, 1})) << "the row after the reply stays empty";
}

TEST(LineEditor, APromptEndingAtTheRightEdgeStartsTheReplyOnTheNextRow) {
    Rig rig;
    rig.prompt(letters(80, 'p'), 24);
    EXPECT_EQ(rig.read(typed("ab")), "ab");
    EXPECT_EQ(rig.row_text(23), letters(80, 'p')) << "the viewport scrolled for the reply";
    EXPECT_EQ(rig.row_text(24), "ab");
    EXPECT_EQ(rig.screen().position(), (Position{24, 3}));
}

TEST(LineEditor, ALongReplyTypedOnTheLastRowScrollsTheViewport) {
    Rig rig;
    rig.prompt("above", 23);
    rig.screen().new_line();
    // This second prompt replaces the first as the origin for the screen checks, so the scrolls
    // are counted from here.
    rig.prompt("Q? ", 24);
    const std::string reply = letters(200, 'r');
    // Typed, then edited at its start two rows up and at its end: every step is checked on the
    // screen while the next key is awaited.
    EXPECT_EQ(rig.read(typed(reply) + kHome + kIns + typed("X") + kEnd + kBackspace),
              "X" + letters(199, 'r'));
    // With the X inserted the text takes 3 + 201 = 204 cells, which is three rows of 80. Starting
    // on row 24 it needs two more rows, so the prompt rises to row 22 and the line above it from
    // 23 to 21.
    EXPECT_EQ(rig.screen().frame().scrolls, 2u);
    EXPECT_EQ(rig.row_text(21), "above");
    EXPECT_EQ(rig.row_text(22), "Q? X" + letters(76, 'r'));
    EXPECT_EQ(rig.row_text(24), letters(43, 'r'));
    EXPECT_EQ(rig.row_text(25), "") << "the bottom line never scrolls";
}

TEST(LineEditor, EnterLeavesTheOutputAtTheReplyEndWhereverTheCursorWas) {
    Rig rig;
    rig.prompt("Q? ");
    EXPECT_EQ(rig.read(typed(letters(120)) + kHome), letters(120));
    // The reply ends 3 + 120 = 123 cells after the prompt's start: one full row and 43 cells, so
    // row 2, column 44, although Home had moved the cursor to the first character.
    EXPECT_EQ(rig.screen().position(), (Position{2, 44}));
    EXPECT_EQ(rig.screen().cursor(), CursorShape::hidden);
}

TEST(LineEditor, KeysTypedAheadOfEnterStartTheNextReply) {
    Rig rig;
    rig.prompt("Q? ");
    // The c arrives in the same burst as the first Enter and the d after a pause. The first read
    // must stop at its Enter and leave the c in the source for the second one. The editor is
    // called directly below, because read() would add another Enter.
    rig.keys().add(pasted("ab\rc") + pasted("d\r"));
    LineEditor& editor = rig.editor();
    EXPECT_EQ(editor.read_reply_line(), "ab");
    rig.screen().new_line();
    rig.prompt("R? ", 2);
    EXPECT_EQ(editor.read_reply_line(), "cd");
    EXPECT_EQ(rig.row_text(2), "R? cd");
}

TEST(LineEditor, ABatchIsShownAtOnceWhenNoKeyIsWaiting) {
    Rig rig;
    rig.prompt("Q? ");
    const int presents_before = rig.presents();
    // 40 characters at once: two full batches and a third of 8, put when no key is left.
    EXPECT_EQ(rig.read(pasted(letters(40))), letters(40));
    // One wait for each of the 40 characters and one for Enter. Index n is the state after n keys
    // have been read.
    ASSERT_EQ(rig.waits().size(), 41u);
    EXPECT_EQ(rig.waits()[16].reply, "") << "nothing put while the first batch fills";
    // A batch holds 16 characters and is put when the 17th arrives, so after 16 reads the reply is
    // still empty and after 17 it has 16. The last 8 are put at the pause, before the wait for
    // Enter.
    EXPECT_EQ(rig.waits()[17].reply, letters(16));
    EXPECT_EQ(rig.waits()[33].reply, letters(32));
    EXPECT_EQ(rig.waits()[40].reply, letters(40));
    EXPECT_EQ(rig.presents() - presents_before, 1) << "the terminal is drawn only before a wait";
}

TEST(LineEditor, BreakPutsTheBatchShowsTheReplyAndDiscardsTypeAhead) {
    Rig rig;
    rig.prompt("Q? ");
    // Home puts the cursor back on the a. Then x, y, Ctrl+C (code 3) and z come without a pause,
    // so x and y are still in the batch when the break arrives. They must be put first,
    // overwriting ab to give xyc, while the z is thrown away.
    rig.keys().add(typed("abc") + kHome +
                   Script{character('x'), character('y'), character(3), character('z')});
    LineEditor& editor = rig.editor();
    EXPECT_THROW(editor.read_reply_line(), console::BreakKey);
    EXPECT_EQ(editor.reply(), "xyc");
    EXPECT_EQ(rig.row_text(1), "Q? xyc");
    EXPECT_EQ(rig.screen().position(), (Position{1, 7})) << "*Break* goes after the reply";
    EXPECT_TRUE(rig.keys().discarded());
}

TEST(LineEditor, TheLabelBarFollowsCtrlTAndOutlivesTheReply) {
    Rig rig;
    rig.prompt("Q? ");
    rig.read(typed("ab") + code(20));
    EXPECT_TRUE(rig.screen().label_bar());
    EXPECT_EQ(rig.row_text(25),
              "1       2       3       4       5       6       7       8       "
              "9       10");
    // The bar stands on row 25, outside the viewport, so drawing it leaves the output position
    // after the reply: 3 + 2 cells, then column 6.
    EXPECT_EQ(rig.screen().position(), (Position{1, 6}));
    rig.screen().clear_screen();
    EXPECT_EQ(rig.row_text(25).substr(0, 9), "1       2") << "kept through a clear";
    rig.prompt("R? ");
    rig.read(code(20));
    EXPECT_FALSE(rig.screen().label_bar());
    EXPECT_EQ(rig.row_text(25), "");
}

// Redirected standard input: bytes, with the screen still showing the reply.
TEST(LineEditor, A300LetterRedirectedLineKeepsTheBatchesThatFit) {
    Rig rig({.input_is_console = false, .output_is_console = true});
    rig.prompt("Q? ");
    std::string line;
    for (int i = 0; i < 300; ++i)
        line += static_cast<char>('A' + i % 26);
    const std::string reply = rig.read_bytes(line + "\r");
    // Bytes are always ready, so the line comes in batches of 16. Fifteen of them make 240; the
    // next three would each pass 255 and are refused with a bell. The last 12, put at the CR, fit
    // again: 240 + 12 = 252.
    EXPECT_EQ(reply.size(), 252u);
    EXPECT_EQ(reply, line.substr(0, 240) + line.substr(288));
    EXPECT_EQ(rig.bells(), 3);
}

TEST(LineEditor, RedirectedBytesActLikeTheKeysOfTheirCodes) {
    Rig rig({.input_is_console = false, .output_is_console = true});
    rig.prompt("Q? ");
    // The length is given because the text holds a zero byte, which would otherwise end it. That
    // byte comes out as \xfe. Five characters are followed by a tab to index 8; c is typed and
    // deleted, d takes its place, and LF does nothing. Two \x1d move the cursor from 9 back to 7,
    // \x12 turns insert on, and X goes in there, leaving two blanks before it and one after.
    EXPECT_EQ(rig.read_bytes(std::string("a\0b\xfe\x1a\tc\bd\n\x1d\x1d\x12X\r", 15)),
              "a\xfe"
              "b\xfe\x1a  X d");
    EXPECT_EQ(rig.row_text(1),
              "Q? a\xfe"
              "b\xfe\x1a  X d");
}

TEST(LineEditor, OnlyACarriageReturnEndsARedirectedReply) {
    Rig rig({.input_is_console = false, .output_is_console = true});
    rig.prompt("Q? ");
    // The LF after a CR is left for the next reply, where it does nothing, so the second one is
    // plain cd. The third has LFs but no CR and runs into the end of the input.
    rig.bytes().add("ab\r\ncd\r\nef\ngh");
    LineEditor& editor = rig.editor();
    EXPECT_EQ(editor.read_reply_line(), "ab");
    rig.screen().new_line();
    rig.prompt("R? ", 2);
    EXPECT_EQ(editor.read_reply_line(), "cd");
    rig.screen().new_line();
    rig.prompt("S? ", 3);
    try {
        editor.read_reply_line();
        // Without this line a read that returned normally would pass the test, since the check of
        // the error's number is in the handler.
        ADD_FAILURE() << "the input ended without a CR";
    } catch (const console::RunTimeError& error) {
        EXPECT_EQ(error.number, 62);
    }
    EXPECT_THROW(editor.read_reply_line(), console::RunTimeError) << "and a later question too";
}

TEST(LineEditor, TheEndOfRedirectedInputDropsTheBatch) {
    Rig rig({.input_is_console = false, .output_is_console = true});
    rig.prompt("Q? ");
    EXPECT_THROW(rig.read_bytes(letters(20)), console::RunTimeError);
    // Of the 20 letters, the 17th to the 20th are still in the second batch when the input ends,
    // and they reach neither the reply nor the screen.
    EXPECT_EQ(rig.editor().reply(), letters(16)) << "put when the 17th arrived";
    EXPECT_EQ(rig.row_text(1), "Q? " + letters(16));
    EXPECT_EQ(rig.screen().position(), (Position{1, 20}));
}

// Standard output redirected: the reply goes to it once, whole, at Enter.
TEST(LineEditor, WithOutputRedirectedTheReplyIsWrittenAtEnter) {
    Rig rig({.input_is_console = true, .output_is_console = false});
    rig.prompt("Q? ");
    // What the prompt alone has written, so that the check below covers just what the reply adds.
    const std::string echoed = rig.output();
    EXPECT_EQ(rig.read(typed("abx") + kBackspace + typed("c") + key(KeyName::up)), "abc");
    // The x and its deletion leave nothing in the output. The bell for Up comes ahead of the text
    // because it is written when the key is read, and the reply not before Enter.
    EXPECT_EQ(rig.output(), echoed + "\a" + "abc") << "the bell, then the reply";
    EXPECT_EQ(rig.row_text(1), "abc") << "echoed on the console's screen";
}

TEST(LineEditor, WithBothRedirectedNothingIsShown) {
    Rig rig({.input_is_console = false, .output_is_console = false});
    rig.prompt("Q? ");
    // The tab at 250 would reach 256 and is refused with one bell, after which xyz still fits. The
    // \x14 is the code that toggles the label bar; here it adds nothing to the reply or the
    // output.
    EXPECT_EQ(rig.read_bytes(letters(250) + "\t" + "xyz" + std::string("\x14\r")),
              letters(250) + "xyz");
    EXPECT_EQ(rig.output(), "Q? \a" + letters(250) + "xyz");
    EXPECT_EQ(rig.row_text(1), "") << "the console's screen is left alone";
    // The prompt went to the redirected output, so the screen's own position has not moved from
    // its start.
    EXPECT_EQ(rig.screen().position(), (Position{1, 1}));
    EXPECT_EQ(rig.screen().cursor(), CursorShape::hidden);
}

}  // namespace
}  // namespace console
