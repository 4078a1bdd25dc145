#pragma once

#include <array>
#include <cstdint>

// The PC numbers its eight colours blue-first (1 blue, 4 red), ANSI red-first (1 red, 4 blue). The
// swap of bits 0 and 2 goes both ways, so one table serves either direction.

namespace terminal {

constexpr int ansi_colour_of_pc(int pc_colour) {
    constexpr std::array<int, 8> swapped{0, 4, 2, 6, 1, 5, 3, 7};
    return swapped[static_cast<std::size_t>(pc_colour & 7)];
}

constexpr int pc_colour_of_ansi(int ansi_colour) {
    return ansi_colour_of_pc(ansi_colour);
}

}  // namespace terminal
