// The key decoder: the keys of a stream of terminal bytes do not depend on how the bytes are split
// into reads, and the decoder always comes to rest once the wait for the rest of a sequence is
// over.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.hpp"
#include "terminal/key_decoder.hpp"

namespace {

using terminal::Key;
using terminal::KeyDecoder;

std::string describe(const std::vector<Key>& keys) {
    std::string out;
    for (const Key& k : keys) {
        out += "(" + std::to_string(static_cast<int>(k.name)) + " " + std::to_string(k.code) + " " +
               std::to_string(k.modifiers) + ")";
    }
    return out;
}

// Takes every key that is ready; at the end of the input a partial sequence is forced, as the
// caller does once the escape timeout has passed.
void drain(KeyDecoder& decoder, std::vector<Key>& keys, bool at_end, const std::string& context) {
    // Each round uses up a byte at least, so the input's length bounds the rounds.
    for (int rounds = 0;; ++rounds) {
        FUZZ_CHECK(rounds < 1'000'000, context + ": the decoder does not use its bytes up");
        Key key;
        const KeyDecoder::Status status = decoder.next(key);
        if (status == KeyDecoder::Status::key) {
            keys.push_back(key);
        } else if (status == KeyDecoder::Status::partial && at_end) {
            decoder.force();
        } else {
            return;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    terminal::DecoderOptions options;
    const std::uint8_t setup = input.byte();
    options.utf8 = (setup & 1) != 0;
    options.erase = (setup & 2) != 0 ? 0x7f : (setup & 4) != 0 ? 0x08 : 0;
    const unsigned cut_seed = input.byte();
    const std::string_view bytes = input.rest();
    const std::string context = "bytes \"" + fuzz::printable(bytes) + "\" options " +
                                std::to_string(setup) + " cuts " + std::to_string(cut_seed);

    KeyDecoder whole(options);
    std::vector<Key> at_once;
    whole.feed(bytes);
    drain(whole, at_once, true, context);

    KeyDecoder split(options);
    std::vector<Key> in_pieces;
    unsigned seed = cut_seed;
    for (std::size_t at = 0; at < bytes.size();) {
        seed = seed * 1103515245U + 12345U;
        const std::size_t length = 1 + (seed >> 16) % 6;
        split.feed(bytes.substr(at, length));
        at += length;
        drain(split, in_pieces, false, context);
    }
    drain(split, in_pieces, true, context);
    FUZZ_CHECK(at_once == in_pieces, context + "\nat once:   " + describe(at_once) +
                                         "\nin pieces: " + describe(in_pieces));

    for (const Key& k : at_once) {
        FUZZ_CHECK(k.name <= terminal::KeyName::f12, context);
        if (k.name != terminal::KeyName::character) FUZZ_CHECK(k.code == 0, context);
    }
    return 0;
}
