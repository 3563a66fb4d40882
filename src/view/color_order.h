#pragma once

#include <cstdint>

namespace tarnwick {

/// SGR 30-37 and 40-47 number the eight colours in ANSI order (red 1, blue 4); a PC text
/// attribute numbers them the other way round (blue 1, red 4). Swapping red with blue and
/// yellow with cyan is its own inverse, so this one table turns either order into the other.
inline constexpr std::uint8_t kSwappedColorOrder[8] = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr std::uint8_t PcColorOfAnsi(int ansi) { return kSwappedColorOrder[ansi & 7]; }
constexpr std::uint8_t AnsiColorOfPc(int pc) { return kSwappedColorOrder[pc & 7]; }

static_assert(PcColorOfAnsi(AnsiColorOfPc(4)) == 4 && PcColorOfAnsi(1) == 4 && PcColorOfAnsi(6) == 3);

}  // namespace tarnwick
