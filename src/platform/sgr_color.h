#pragma once

#include <string_view>

#include "base/pc_color.h"

namespace tarnwick {

/// The SGR sequence that shows a PC text colour on an ANSI terminal, on its own
/// background: bright colours as the bright palette, not as bold.
constexpr std::string_view SgrOf(PcColor color) {
  switch (color) {
    case PcColor::LightGrey: return "\x1b[37m";
    case PcColor::LightCyan: return "\x1b[96m";
    case PcColor::Yellow: break;
  }
  return "\x1b[93m";
}

/// Back to the terminal's own colours.
inline constexpr std::string_view kSgrReset = "\x1b[0m";

}  // namespace tarnwick
