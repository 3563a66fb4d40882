#include "run/console.h"

#include <string>

namespace tarnwick {

bool Console::ColorWanted(ConsoleStream stream) {
  if (!streams_.IsTerminal(stream)) return false;
  const std::optional<std::string> no_color = process_.Environment("NO_COLOR");
  return !no_color || no_color->empty();
}

void Console::SetColor(ConsoleStream stream, PcColor color) {
  if (!ColorWanted(stream)) return;
  streams_.SetConsoleColor(stream, color);
  colored_stream_ = stream;
}

int Console::WriteLine(ConsoleStream stream, std::string_view line) {
  std::string bytes(line);
  bytes += "\r\n";
  return streams_.WriteConsole(stream, bytes);
}

int Console::WriteTextLine(ConsoleStream stream, std::string_view utf8) {
  std::string text(utf8);
  text += "\r\n";
  return streams_.WriteConsoleText(stream, text);
}

void Console::RestoreNormalColor() {
  if (!colored_stream_) return;
  streams_.RestoreConsoleColor(*colored_stream_);
  colored_stream_.reset();
}

}  // namespace tarnwick
