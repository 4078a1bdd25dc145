#pragma once

#include <string>
#include <string_view>

// The dialogue's look shared by its screens: the two colours and how a heading is indented.

namespace questionnaire {

// The dialogue's two colours: headings and everything else.
constexpr int kHeadingColour = 15;
constexpr int kBodyColour = 9;

// A line of the given number of blanks followed by the text, as centred headings are written.
inline std::string indented(int blanks, std::string_view text) {
    return std::string(static_cast<std::size_t>(blanks), ' ') + std::string(text);
}

}  // namespace questionnaire
