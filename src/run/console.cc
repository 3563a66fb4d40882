/*
 * Writes lines and colours through the platform, and remembers the stream it last coloured so that
 * the end of a run can put it back.
 */
#include "run/console.h"

#include <string>

namespace tarnwick {

bool Console::ColorWanted(ConsoleStream stream) {
  if (!platform_.IsTerminal(stream)) return false;
  const std::optional<std::string> no_color = platform_.Environment("NO_COLOR");
  // An empty NO_COLOR counts as not set.
  return !no_color || no_color->empty();
}

void Console::SetColor(ConsoleStream stream, PcColor color) {
  if (!ColorWanted(stream)) return;
  platform_.SetConsoleColor(stream, color);
  colored_stream_ = stream;
}

int Console::WriteLine(ConsoleStream stream, std::string_view line) {
  std::string bytes(line);
  bytes += "\r\n";
  return platform_.WriteConsole(stream, bytes);
}

void Console::RestoreNormalColor() {
  if (!colored_stream_) return;
  platform_.RestoreConsoleColor(*colored_stream_);
  // Forgotten once restored, so a second call does nothing.
  colored_stream_.reset();
}

}  // namespace tarnwick
