#pragma once

#include <optional>
#include <string_view>

#include "platform/platform.h"

namespace tarnwick {

/// PC text colours used on the console; kStartupColor leaves the colour unchanged.
inline constexpr int kStartupColor = -1;
inline constexpr int kLightGrey = 7;
inline constexpr int kLightCyan = 11;
inline constexpr int kYellow = 14;

/// The coloured console. Colours become SGR sequences, sent only to a terminal and
/// only when NO_COLOR is not set; the start-up colour is the terminal's default.
class Console {
 public:
  explicit Console(Platform& platform) : platform_(platform) {}

  /// Sets a PC text colour (7, 11 or 14) on the default background.
  void SetColor(ConsoleStream stream, int pc_color);
  /// Writes one line followed by CR LF.
  void WriteLine(ConsoleStream stream, std::string_view line);
  /// Resets the colour, on the stream where it was changed, if it was.
  void RestoreNormalColor();

 private:
  bool ColorWanted(ConsoleStream stream);

  Platform& platform_;
  std::optional<ConsoleStream> colored_stream_;
};

}  // namespace tarnwick
