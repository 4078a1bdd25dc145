/*
 * Feeds terminal input to a KeyDecoder and compares the keys that come out, for several terminal
 * families, for text in UTF-8 or code page 437, and for broken input. Tables of byte strings go
 * through expect_decodes(), which drains next() until it stops reporting a key and then requires
 * an empty decoder. The tests written out by hand cover what a table cannot show: when next()
 * answers partial, what force() releases, and what survives from one feed() to the next. The last
 * large test builds its cases from key_sequences(), so rows added to that table are covered
 * without being listed here.
 */
#include "terminal/key_decoder.hpp"

#include <gtest/gtest.h>

#include "terminal/key_sequences.hpp"

#include <ostream>
#include <string>
#include <vector>

namespace terminal {

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Key and
// outside the unnamed one below. The casts to int make small integer fields print as numbers; a
// std::uint8_t would be streamed as a character.
void PrintTo(const Key& key, std::ostream* os) {
    *os << "{name " << int(key.name) << " code " << int(key.code) << " mods " << int(key.modifiers)
        << '}';
}

namespace {

using namespace std::string_literals;
using Status = KeyDecoder::Status;

constexpr std::uint8_t S = modifier::shift;
constexpr std::uint8_t A = modifier::alt;
constexpr std::uint8_t C = modifier::ctrl;

// A key that carries a character or control code; the name stays at its default. The two helpers
// never set both, and a comparison of keys covers the field left alone too.
Key ch(std::uint8_t code, std::uint8_t modifiers = 0) {
    return Key{.code = code, .modifiers = modifiers};
}

Key k(KeyName name, std::uint8_t modifiers = 0) {
    return Key{.name = name, .modifiers = modifiers};
}

// Bytes are held as a std::string so that NUL can be part of the input; such literals need the s
// suffix, since a plain literal would end at the NUL.
struct Case {
    std::string bytes;
    std::vector<Key> keys;
};

// Makes input readable in failure traces. The loop variable is unsigned so that bytes from 0x80 up
// compare as large values and not as negative ones.
std::string printable(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c == 0x1b) {
            out += "ESC ";
        } else if (c < 0x20 || c >= 0x7f) {
            // The number is written in decimal: byte 0x82 appears as \x130.
            out += "\\x" + std::to_string(c) + ' ';
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Every case is decoded twice: fed whole, and fed one byte at a time with the keys taken after
// each byte, as bytes trickle in from a slow line. Nothing may be left pending at the end.
void expect_decodes(const std::vector<Case>& cases, DecoderOptions options = {}) {
    for (const Case& c : cases) {
        for (bool byte_by_byte : {false, true}) {
            SCOPED_TRACE(printable(c.bytes) + (byte_by_byte ? " (byte by byte)" : " (whole)"));
            // A new decoder for each pass, so that nothing left over from one way of feeding can
            // help or spoil the other.
            KeyDecoder decoder(options);
            std::vector<Key> keys;
            Status status = Status::nothing;
            // Drains the decoder and leaves in status the answer that ended the loop, which is
            // checked after the last byte: partial there would mean an unfinished sequence.
            auto take = [&] {
                Key key;
                while ((status = decoder.next(key)) == Status::key)
                    keys.push_back(key);
            };
            if (byte_by_byte) {
                for (char b : c.bytes) {
                    decoder.feed(std::string(1, b));
                    take();
                }
            } else {
                decoder.feed(c.bytes);
                take();
            }
            EXPECT_EQ(keys, c.keys);
            EXPECT_EQ(status, Status::nothing);
            EXPECT_TRUE(decoder.empty());
        }
    }
}

// xterm, VTE, kitty's legacy mode and tmux with its xterm keys.
TEST(KeyDecoder, DecodesTheXtermFamily) {
    // The modifier number is one more than a sum of Shift 1, Alt 2, Ctrl 4 and Meta 8. So 6 is 1 +
    // 5, Shift and Ctrl, and 9 is 1 + 8, Meta, which is reported as Alt.
    expect_decodes({
        {"\033[A\033[B\033[C\033[D",
         {k(KeyName::up), k(KeyName::down), k(KeyName::right), k(KeyName::left)}},
        {"\033OA\033OB\033OC\033OD",
         {k(KeyName::up), k(KeyName::down), k(KeyName::right), k(KeyName::left)}},
        {"\033[1;2A", {k(KeyName::up, S)}},
        {"\033[1;3C", {k(KeyName::right, A)}},
        {"\033[1;5D", {k(KeyName::left, C)}},
        {"\033[1;6B", {k(KeyName::down, S | C)}},
        {"\033[1;8D", {k(KeyName::left, S | A | C)}},
        {"\033[1;9A", {k(KeyName::up, A)}},  // Meta
        {"\033[H\033[F\033OH\033OF",
         {k(KeyName::home), k(KeyName::end), k(KeyName::home), k(KeyName::end)}},
        {"\033[1;5H\033[1;5F", {k(KeyName::home, C), k(KeyName::end, C)}},
        {"\033[2~\033[3~\033[5~\033[6~",
         {k(KeyName::insert), k(KeyName::del), k(KeyName::page_up), k(KeyName::page_down)}},
        {"\033[3;5~\033[5;5~\033[6;2~\033[2;3~",
         {k(KeyName::del, C), k(KeyName::page_up, C), k(KeyName::page_down, S),
          k(KeyName::insert, A)}},
        {"\033OP\033OQ\033OR\033OS",
         {k(KeyName::f1), k(KeyName::f2), k(KeyName::f3), k(KeyName::f4)}},
        {"\033[1;2P\033[1;5Q\033[1;5R\033[1;3S",
         {k(KeyName::f1, S), k(KeyName::f2, C), k(KeyName::f3, C), k(KeyName::f4, A)}},
        {"\033O2P", {k(KeyName::f1, S)}},  // older VTE
        {"\033[15~\033[17~\033[18~\033[19~\033[20~\033[21~\033[23~\033[24~",
         {k(KeyName::f5), k(KeyName::f6), k(KeyName::f7), k(KeyName::f8), k(KeyName::f9),
          k(KeyName::f10), k(KeyName::f11), k(KeyName::f12)}},
        {"\033[15;2~\033[24;5~\033[13;2~",
         {k(KeyName::f5, S), k(KeyName::f12, C), k(KeyName::f3, S)}},
        {"\033[Z", {k(KeyName::back_tab)}},
        {"\033a\033Z\0331\033-", {ch('a', A), ch('Z', A), ch('1', A), ch('-', A)}},
        {"\033\x01\033\x7f", {ch(1, A), ch(8, A)}},  // Ctrl-Alt-A, Alt-Backspace
        {"\x7f\x08", {ch(8), ch(8)}},                // Backspace, Ctrl-Backspace
    });
}

TEST(KeyDecoder, DecodesRxvt) {
    // Here the final byte carries the modifiers: ~ for none, ^ for Ctrl, $ for Shift and @ for
    // both, so ESC [ 7 @ is Home with Ctrl and Shift. An Esc in front adds Alt to whatever the
    // rest gives, as in ESC ESC O c for Ctrl-Alt-Right.
    expect_decodes({
        {"\033[a\033[b\033[c\033[d",
         {k(KeyName::up, S), k(KeyName::down, S), k(KeyName::right, S), k(KeyName::left, S)}},
        {"\033Oa\033Ob\033Oc\033Od",
         {k(KeyName::up, C), k(KeyName::down, C), k(KeyName::right, C), k(KeyName::left, C)}},
        {"\033\033[A\033\033[D\033\033[a\033\033Oc",
         {k(KeyName::up, A), k(KeyName::left, A), k(KeyName::up, A | S), k(KeyName::right, A | C)}},
        {"\033[7~\033[8~\033[7^\033[8$\033[7@",
         {k(KeyName::home), k(KeyName::end), k(KeyName::home, C), k(KeyName::end, S),
          k(KeyName::home, C | S)}},
        {"\033[2^\033[3$\033[5^\033[6$\033[3@",
         {k(KeyName::insert, C), k(KeyName::del, S), k(KeyName::page_up, C),
          k(KeyName::page_down, S), k(KeyName::del, C | S)}},
        {"\033[11~\033[12~\033[13~\033[14~",
         {k(KeyName::f1), k(KeyName::f2), k(KeyName::f3), k(KeyName::f4)}},
        {"\033[11^\033[23$\033[24@\033[25~\033[34~\033\033[11~",
         {k(KeyName::f1, C), k(KeyName::f11, S), k(KeyName::f12, C | S), k(KeyName::f3, S),
          k(KeyName::f10, S), k(KeyName::f1, A)}},
        {"\033[Z", {k(KeyName::back_tab)}},
    });
}

TEST(KeyDecoder, DecodesTheLinuxConsole) {
    // Numbers 25 to 34 stand for shifted function keys, with gaps at 27 and 30, so the key cannot
    // be computed from the number by a plain offset. A sequence without a key, such as ESC [ G,
    // must still be consumed whole, or its letter would come out as typed text.
    expect_decodes({
        {"\033[[A\033[[B\033[[C\033[[D\033[[E",
         {k(KeyName::f1), k(KeyName::f2), k(KeyName::f3), k(KeyName::f4), k(KeyName::f5)}},
        {"\033[17~\033[24~", {k(KeyName::f6), k(KeyName::f12)}},
        {"\033[25~\033[26~\033[28~\033[29~\033[31~\033[32~\033[33~\033[34~",
         {k(KeyName::f3, S), k(KeyName::f4, S), k(KeyName::f5, S), k(KeyName::f6, S),
          k(KeyName::f7, S), k(KeyName::f8, S), k(KeyName::f9, S), k(KeyName::f10, S)}},
        {"\033[1~\033[2~\033[3~\033[4~\033[5~\033[6~",
         {k(KeyName::home), k(KeyName::insert), k(KeyName::del), k(KeyName::end),
          k(KeyName::page_up), k(KeyName::page_down)}},
        {"\033[A\033[D", {k(KeyName::up), k(KeyName::left)}},
        {"\033x\033\x7f", {ch('x', A), ch(8, A)}},
        {"\033[G", {}},  // the keypad's middle key
    });
}

TEST(KeyDecoder, DecodesScreenAndTmux) {
    // Home arrives as ESC [ 1 ~ when plain but as ESC [ 1 ; 2 H with Shift, so both forms have to
    // be understood by the same decoder.
    expect_decodes({
        {"\033[1~\033[4~", {k(KeyName::home), k(KeyName::end)}},
        {"\033OA\033[B", {k(KeyName::up), k(KeyName::down)}},
        {"\033OP\033[15~\033[1;5D\033[5;3~\033[1;2H",
         {k(KeyName::f1), k(KeyName::f5), k(KeyName::left, C), k(KeyName::page_up, A),
          k(KeyName::home, S)}},
        {"\033[Z", {k(KeyName::back_tab)}},
    });
}

// Bulletin-board callers: code page 437 bytes as they are, and the PC-ANSI letters.
TEST(KeyDecoder, DecodesPcAnsiClientsInRawMode) {
    // With utf8 off, bytes from 0x80 up are character codes as they stand. That includes 0x9B,
    // which must not be taken for the one-byte form of ESC [. Letters such as V, U and @ after ESC
    // [ are still keys.
    expect_decodes(
        {
            {"\033[A\033[B\033[C\033[D",
             {k(KeyName::up), k(KeyName::down), k(KeyName::right), k(KeyName::left)}},
            {"\033[H\033[K\033[V\033[U\033[@",
             {k(KeyName::home), k(KeyName::end), k(KeyName::page_up), k(KeyName::page_down),
              k(KeyName::insert)}},
            {"\033OP\033[17~", {k(KeyName::f1), k(KeyName::f6)}},
            {"\x82\xdb\x9b\xff", {ch(0x82), ch(0xDB), ch(0x9B), ch(0xFF)}},
            {"\033\x82", {ch(0x82, A)}},
            {"\x08\x7f", {ch(8), ch(8)}},
        },
        {.utf8 = false});
}

TEST(KeyDecoder, PassesControlBytesAndTakesCrLfAsOneEnter) {
    // An LF or NUL is swallowed only directly after a CR. In CR CR LF LF the first CR is one
    // Enter, the second CR takes the LF with it, and the last LF is a key of its own: 13, 13, 10.
    // Any key between CR and LF ends the pairing, and LF CR is two keys.
    expect_decodes({
        {"\x03\x12\x1d\x1c\t\x0b", {ch(3), ch(18), ch(29), ch(28), ch(9), ch(11)}},
        {"\0"s, {ch(0)}},  // Ctrl-Space
        {"\r", {ch(13)}},
        {"\r\n", {ch(13)}},
        {"\r\0"s, {ch(13)}},
        {"\n", {ch(10)}},
        {"\r\r\n\n", {ch(13), ch(13), ch(10)}},
        {"\n\r", {ch(10), ch(13)}},
        {"\rx\n", {ch(13), ch('x'), ch(10)}},
        {"\033\r\n", {ch(13, A)}},
        {"\033OM", {ch(13)}},  // keypad Enter in application mode
    });
}

TEST(KeyDecoder, SwallowsTheLineFeedOfAnEnterInALaterFeed) {
    KeyDecoder decoder;
    Key key;
    decoder.feed("\r");
    ASSERT_EQ(decoder.next(key), Status::key);
    EXPECT_EQ(key, ch(13));
    EXPECT_EQ(decoder.next(key), Status::nothing);
    // The decoder is drained by now, so it has to remember the CR itself rather than look for it
    // among waiting bytes.
    decoder.feed("\n");
    EXPECT_EQ(decoder.next(key), Status::nothing);
    // The memory is used up by one line feed; the next one counts as a key again.
    decoder.feed("\n");
    ASSERT_EQ(decoder.next(key), Status::key);
    EXPECT_EQ(key, ch(10));
}

TEST(KeyDecoder, MapsTheEraseCharacterToBackspace) {
    // With 0x08 as the erase character, the byte 0x7f loses its default meaning and passes as 127.
    // With 0x15 instead, both 0x15 and 0x08 give code 8.
    expect_decodes({{"\x08\x7f\033\x08", {ch(8), ch(127), ch(8, A)}}}, {.erase = 0x08});
    expect_decodes({{"\x15", {ch(8)}}, {"\x08", {ch(8)}}}, {.erase = 0x15});
    // A terminal without an erase character (VERASE disabled) leaves NUL alone.
    expect_decodes({{"\x7f\0"s, {ch(127), ch(0)}}}, {.erase = 0});
}

TEST(KeyDecoder, MapsUtf8ToCodePage437) {
    // Two characters may share a code: sharp s and beta both give 0xE1. U+2302 gives 0x7F and
    // stays so, although a received byte 0x7f becomes Backspace under the same options; the erase
    // mapping applies to what was typed, not to the converted code. An Esc before a character
    // without a code is dropped along with it.
    expect_decodes({
        {"\u00e9\u2588\u00df\u00a0", {ch(0x82), ch(0xDB), ch(0xE1), ch(0xFF)}},
        {"\u2302\u03b2", {ch(0x7F), ch(0xE1)}},
        // Glyphs of the control codes would be taken for control keys: Ctrl-A, Ctrl-C, Enter.
        {"\u263a\u2665\u266a\u2192", {}},
        {"a\U0001F600b\u20acc", {ch('a'), ch('b'), ch('c')}},  // no code page 437 form
        {"\u0085", {}},                                        // C1 control
        {"\033\u00e9", {ch(0x82, A)}},
        {"\033\U0001F600x", {ch('x')}},
    });
}

TEST(KeyDecoder, DropsInvalidUtf8) {
    // A byte that cannot continue a character ends it and is then read afresh, so C3 followed by (
    // still yields the parenthesis. Some literals are joined from two pieces because a hex escape
    // takes in all hex digits that follow: \x96a would be read as one number.
    expect_decodes({
        {"\x80\xbf\xff\xfe", {}},
        {"\xc3(", {ch('(')}},
        {"\xe2\x96"s + "a", {ch('a')}},
        {"\xc0\x80\xc1\xbf", {}},                  // overlong
        {"\xe0\x83\xa9\xf0\x80\x83\xa9", {}},      // overlong
        {"\xed\xa0\x80", {}},                      // surrogate
        {"\xf4\x90\x80\x80\xf5\x80", {}},          // past U+10FFFF
        {"\033\xff"s + "a", {ch(0x1b), ch('a')}},  // Esc, then a byte that is nothing
    });
}

TEST(KeyDecoder, SkipsSequencesThatAreNotKeys) {
    // Skipping must consume exactly the sequence, which the letters around it show. In the
    // cut-short title, an Esc not followed by a backslash ends the string and starts the next
    // sequence, so the arrow survives. A number too large for the decoder matches no key before ~,
    // but before A it is not needed, and the 5 after it still gives Ctrl.
    expect_decodes({
        {"a\033[200~b\033[201~c", {ch('a'), ch('b'), ch('c')}},  // paste brackets
        {"\033[?1;2c\033[>0;95;0c\033[I\033[O", {}},             // device attributes, focus
        {"\033[0 q\033[99~\033[[Z\033Oz\033[1;5:3A", {k(KeyName::up, C)}},
        {"\033]11;rgb:0000/0000/0000\x07x", {ch('x')}},
        {"\033]11;rgb:ffff/ffff/ffff\033\\x", {ch('x')}},
        {"\033P1$r0m\033\\\033_Gi=1;OK\033\\\033^pm\033\\\033Xsos\033\\", {}},
        {"\033]0;cut short\033[A", {k(KeyName::up)}},
        {"\033[99999999999999999999;5~\033[99999999999999999999;5A", {k(KeyName::up, C)}},
        // Broken off by a control byte: the piece goes, the byte counts.
        {"\033[1;\r", {ch(13)}},
        {"\033O5\t", {ch(9)}},
        // Right after Esc [ or Esc O such a byte means Alt-[ or Alt-O was typed first.
        {"\033[\r", {ch('[', A), ch(13)}},
        {"\033O\x7f", {ch('O', A), ch(8)}},
    });
}

TEST(KeyDecoder, TakesACursorPositionReplyForTheKeyItStandsFor) {
    // ESC [ row ; column R has the form of a modified F3. Column 40 less 1 is 39, or 32 + 4 + 2 +
    // 1, whose three low bits are Ctrl, Alt and Shift. The form with a question mark is told apart
    // and gives no key.
    expect_decodes(
        {{"\033[1;5R\033[12;40R\033[?3;7R", {k(KeyName::f3, C), k(KeyName::f3, S | A | C)}}});
}

TEST(KeyDecoder, HoldsALoneEscUntilForced) {
    KeyDecoder decoder;
    Key key;
    decoder.feed("ab\033");
    ASSERT_EQ(decoder.next(key), Status::key);
    ASSERT_EQ(decoder.next(key), Status::key);
    // Asking again changes nothing: next() may be polled while the caller's timeout runs, and the
    // Esc stays pending until force() or more bytes.
    EXPECT_EQ(decoder.next(key), Status::partial);
    EXPECT_EQ(decoder.next(key), Status::partial);
    EXPECT_FALSE(decoder.empty());
    decoder.force();
    ASSERT_EQ(decoder.next(key), Status::key);
    EXPECT_EQ(key, ch(27));
    EXPECT_EQ(decoder.next(key), Status::nothing);
    EXPECT_TRUE(decoder.empty());

    // The Esc key, then an arrow: each stands alone.
    decoder.feed("\033[A");
    ASSERT_EQ(decoder.next(key), Status::key);
    EXPECT_EQ(key, k(KeyName::up));
}

// A sequence may pause at more than one point, after the Esc and again within its numbers, and
// each time the answer is partial until the final byte comes.
TEST(KeyDecoder, CompletesAnEscThatIsFollowedInTime) {
    KeyDecoder decoder;
    Key key;
    decoder.feed("\033");
    EXPECT_EQ(decoder.next(key), Status::partial);
    decoder.feed("[1;5");
    EXPECT_EQ(decoder.next(key), Status::partial);
    decoder.feed("C");
    ASSERT_EQ(decoder.next(key), Status::key);
    EXPECT_EQ(key, k(KeyName::right, C));
}

TEST(KeyDecoder, ForceTakesOnlyTheBytesAlreadyReceived) {
    KeyDecoder decoder;
    Key key;
    decoder.feed("\033");
    EXPECT_EQ(decoder.next(key), Status::partial);
    // force() settles what is there at the time of the call, even though next() is called only
    // after the next feed. Without that boundary the x would join the Esc and come out as Alt-x.
    decoder.force();
    decoder.feed("x");
    ASSERT_EQ(decoder.next(key), Status::key);
    EXPECT_EQ(key, ch(27));
    ASSERT_EQ(decoder.next(key), Status::key);
    EXPECT_EQ(key, ch('x'));
}

TEST(KeyDecoder, ForcedPiecesOfSequences) {
    struct Forced {
        std::string bytes;
        std::vector<Key> keys;
    };
    // Esc and one more byte can be an Alt combination, so two-byte pieces become that key.
    // Anything longer can only be a sequence cut short, and is dropped without a key: ESC [ gives
    // Alt-[, while ESC [ 1 ; 5 gives nothing.
    const Forced cases[] = {
        {"\033[", {ch('[', A)}}, {"\033O", {ch('O', A)}}, {"\033\033", {ch(27, A)}},
        {"\033P", {ch('P', A)}},  // Alt-P looks like the start of a device control string
        {"\033]", {ch(']', A)}}, {"\033[1;5", {}},        {"\033]0;tit", {}},
        {"\033[[", {}},
    };
    for (const Forced& c : cases) {
        SCOPED_TRACE(printable(c.bytes));
        KeyDecoder decoder;
        Key key;
        decoder.feed(c.bytes);
        EXPECT_EQ(decoder.next(key), Status::partial);
        decoder.force();
        std::vector<Key> keys;
        while (decoder.next(key) == Status::key)
            keys.push_back(key);
        EXPECT_EQ(keys, c.keys);
        EXPECT_TRUE(decoder.empty());
        // A plain letter afterwards shows that no half-read sequence or pending Alt outlived the
        // forced piece.
        decoder.feed("z");
        ASSERT_EQ(decoder.next(key), Status::key);
        EXPECT_EQ(key, ch('z'));
    }
}

// A slow link may deliver a character's bytes far apart; only an escape sequence times out.
TEST(KeyDecoder, WaitsForTheRestOfAUtf8CharacterWithoutTimingOut) {
    struct Split {
        std::vector<std::string> reads;
        std::vector<Key> keys;
    };
    const Split cases[] = {
        {{"\xc3", "\xa9"}, {ch(0x82)}},
        {{"\xe2", "\x96", "\x88"}, {ch(0xDB)}},
        {{"a\xe2\x96", "\x88", "b"}, {ch('a'), ch(0xDB), ch('b')}},
        {{"\xf0\x9f", "\x98", "\x80x"}, {ch('x')}},  // no code page 437 form: dropped whole
        {{"\xc3", "\033[A"}, {k(KeyName::up)}},      // what cannot complete it ends it
        // Esc and a character cut short: after the wait Esc stands alone, the character comes.
        {{"\033\xc3", "\xa9"}, {ch(27), ch(0x82)}},
    };
    for (const Split& c : cases) {
        SCOPED_TRACE(printable(c.reads.front()));
        KeyDecoder decoder;
        std::vector<Key> keys;
        Key key;
        for (const std::string& read : c.reads) {
            decoder.feed(read);
            Status status;
            // An unfinished character answers nothing, unlike an unfinished escape sequence, which
            // answers partial; so the loop leaves a split character alone and forces only an Esc.
            // After force() the loop goes on, since the Esc is now ready to be taken.
            while ((status = decoder.next(key)) != Status::nothing) {
                if (status == Status::partial) {
                    decoder.force();  // the Esc timeout passes between every two reads
                } else {
                    keys.push_back(key);
                }
            }
            // Comes while the first bytes of a character may be waiting, and must not discard
            // them: C3, then this call, then A9 still gives 0x82.
            decoder.force();
        }
        EXPECT_EQ(keys, c.keys);
        EXPECT_TRUE(decoder.empty());
    }
}

// Every sequence of the table, plain, with modifiers and with rxvt's Alt in front, gives the
// same keys however its bytes are split into reads.
TEST(KeyDecoder, EverySequenceOfTheTableDecodesTheSameHoweverItIsSplit) {
    std::vector<Case> cases;
    // Adds the sequence as it is and again behind an Esc, which must put Alt on top of the
    // modifiers the key already has.
    auto add = [&](std::string bytes, Key key) {
        cases.push_back({bytes, {key}});
        Key alt = key;
        alt.modifiers |= A;
        cases.push_back({"\033" + bytes, {alt}});
    };
    auto with = [](Key key, std::uint8_t modifiers) {
        key.modifiers |= modifiers;
        return key;
    };
    const auto rows = key_sequences();
    for (const KeySequence& row : rows) {
        const std::string f(1, static_cast<char>(row.final_byte));
        switch (row.shape) {
            case SequenceShape::csi_letter:
                add("\033[" + f, row.key);
                // The 5 is 1 + 4, so Ctrl is added to what the row itself gives; a row that
                // already means Shift keeps it.
                add("\033[1;5" + f, with(row.key, C));
                break;
            case SequenceShape::ss3_letter:
                add("\033O" + f, row.key);
                add("\033O2" + f, with(row.key, S));
                break;
            case SequenceShape::csi_bare:
                add("\033[" + f, row.key);
                break;
            case SequenceShape::linux_console:
                add("\033[[" + f, row.key);
                break;
            case SequenceShape::numbered_final:
                // Such a row supplies only a final byte and its modifiers; the key's name comes
                // from a number row. Each final byte is therefore paired with all the numbers, for
                // instance 3 with ^ for Ctrl-Delete.
                for (const KeySequence& number : rows) {
                    if (number.shape != SequenceShape::number) continue;
                    const std::string n = std::to_string(number.number);
                    Key key = with(number.key, row.key.modifiers);
                    add("\033[" + n + f, key);
                    // Only these final bytes accept a second number; 6 is 1 + 5, which is Shift
                    // and Ctrl.
                    if (row.modifiers == ModifierSource::second_number) {
                        add("\033[" + n + ";6" + f, with(key, S | C));
                    }
                }
                break;
            // A number alone is no complete sequence; these rows are used in the pairing above.
            case SequenceShape::number:
                break;
        }
    }
    // With an empty table the loops below would pass without testing anything.
    ASSERT_FALSE(cases.empty());
    expect_decodes(cases);
    // Split into two reads at every point.
    for (const Case& c : cases) {
        // Starts at 1 and stops before the size, so both reads hold at least one byte. There is no
        // force() between them, so even a first read of just Esc has to wait for the second.
        for (std::size_t at = 1; at < c.bytes.size(); ++at) {
            SCOPED_TRACE(printable(c.bytes) + " split at " + std::to_string(at));
            KeyDecoder decoder;
            std::vector<Key> keys;
            Key key;
            decoder.feed(c.bytes.substr(0, at));
            while (decoder.next(key) == Status::key)
                keys.push_back(key);
            decoder.feed(c.bytes.substr(at));
            while (decoder.next(key) == Status::key)
                keys.push_back(key);
            EXPECT_EQ(keys, c.keys);
            EXPECT_TRUE(decoder.empty());
        }
    }
}

TEST(KeyDecoder, AltEscIsTwoEscs) {
    // The first two bytes pair up, leaving x plain; reading a lone Esc and then Alt-x would be
    // wrong.
    expect_decodes({{"\033\033x", {ch(27, A), ch('x')}}});
}

TEST(KeyDecoder, ClearThrowsAwayTypeAhead) {
    KeyDecoder decoder;
    Key key;
    // Leaves three finished keys and an open sequence, so clear() has to drop both kinds of
    // pending input. The x fed later would otherwise be taken for the sequence's final byte.
    decoder.feed("abc\033[1;");
    decoder.clear();
    EXPECT_TRUE(decoder.empty());
    EXPECT_EQ(decoder.next(key), Status::nothing);
    decoder.feed("x");
    ASSERT_EQ(decoder.next(key), Status::key);
    EXPECT_EQ(key, ch('x'));
}

}  // namespace
}  // namespace terminal
