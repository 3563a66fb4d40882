#pragma once

#include <cstdint>

namespace tarnwick {

/// A PC text attribute (the Windows console's is the same byte): low four bits the
/// foreground, bits 4-6 the background, bit 7 blink.
inline constexpr std::uint8_t kBlinkBit = 0x80;
inline constexpr std::uint8_t kBackgroundBits = 0x70;

/// The attribute that shows text in `color` on the background of `current`: a colour
/// above 15 sets the blink bit and uses its low four bits.
constexpr std::uint8_t ColoredAttribute(std::uint8_t current, std::uint8_t color) {
  const std::uint8_t blink = color > 15 ? kBlinkBit : std::uint8_t{0};
  return static_cast<std::uint8_t>((current & kBackgroundBits) | blink | (color & 0x0F));
}

/// The attribute the run starts with and returns to: the one found on the screen, blink
/// cleared.
constexpr std::uint8_t NormalAttribute(std::uint16_t found) {
  return static_cast<std::uint8_t>(found & 0x7F);
}

}  // namespace tarnwick
