#include "terminal/utf8.hpp"

namespace terminal::utf8 {

Character decode_one(std::string_view bytes) {
    const auto lead = static_cast<std::uint8_t>(bytes[0]);
    std::size_t length = 0;
    char32_t code_point = 0;
    // The range of the second byte; it is narrower after the leads that would otherwise allow
    // overlong forms (E0, F0), surrogates (ED) or code points past U+10FFFF (F4).
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    if (lead < 0x80) {
        return {Form::complete, 1, lead};
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code_point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code_point = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code_point = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return {Form::invalid, 1};
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (i >= bytes.size()) return {Form::incomplete, i};
        const auto b = static_cast<std::uint8_t>(bytes[i]);
        if (b < low || b > high) return {Form::invalid, i};
        code_point = (code_point << 6) | (b & 0x3F);
        low = 0x80;
        high = 0xBF;
    }
    return {Form::complete, length, code_point};
}

Form form_of(std::string_view bytes) {
    while (!bytes.empty()) {
        const Character c = decode_one(bytes);
        if (c.form != Form::complete) return c.form;
        bytes.remove_prefix(c.length);
    }
    return Form::complete;
}

}  // namespace terminal::utf8
