#pragma once

#include <cstdint>

namespace tarnwick {

/// The PC text colours that console messages use, by their attribute values.
enum class PcColor : std::uint8_t { LightGrey = 7, LightCyan = 11, Yellow = 14 };

}  // namespace tarnwick
