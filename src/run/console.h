#pragma once

#include <optional>
#include <string_view>

#include "base/pc_color.h"
#include "platform/platform.h"

namespace tarnwick {

/// The coloured console. Colours are shown only on a terminal and only when NO_COLOR is
/// not set; the start-up colour is whatever the console showed when the run began.
class Console {
 public:
  Console(ConsoleStreams& streams, Process& process) : streams_(streams), process_(process) {}

  /// Shows what follows on `stream` in a PC text colour, on the current background.
  void SetColor(ConsoleStream stream, PcColor color);
  /// Writes one line followed by CR LF; returns the error of a write that failed (0: none).
  int WriteLine(ConsoleStream stream, std::string_view line);
  /// Writes one line of UTF-8 text followed by CR LF, as ConsoleStreams::WriteConsoleText
  /// writes text; returns the error of a write that failed (0: none).
  int WriteTextLine(ConsoleStream stream, std::string_view utf8);
  /// Restores the start-up colour, on the stream where it was changed, if it was.
  void RestoreNormalColor();

 private:
  bool ColorWanted(ConsoleStream stream);

  ConsoleStreams& streams_;
  Process& process_;  // whose environment may ask for no colour
  std::optional<ConsoleStream> colored_stream_;
};

}  // namespace tarnwick
