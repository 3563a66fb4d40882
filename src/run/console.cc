#include "run/console.h"

#include <string>

namespace tarnwick {

bool Console::ColorWanted(ConsoleStream stream) {
  if (!platform_.IsTerminal(stream)) return false;
  const std::optional<std::string> no_color = platform_.Environment("NO_COLOR");
  return !no_color || no_color->empty();
}

void Console::SetColor(ConsoleStream stream, int pc_color) {
  std::string_view sequence;
  switch (pc_color) {
    case kLightGrey: sequence = "\x1b[37m"; break;
    case kLightCyan: sequence = "\x1b[96m"; break;
    case kYellow: sequence = "\x1b[93m"; break;
    default: return;
  }
  if (!ColorWanted(stream)) return;
  platform_.WriteConsole(stream, sequence);
  colored_stream_ = stream;
}

void Console::WriteLine(ConsoleStream stream, std::string_view line) {
  std::string bytes(line);
  bytes += "\r\n";
  platform_.WriteConsole(stream, bytes);
}

void Console::RestoreNormalColor() {
  if (!colored_stream_) return;
  platform_.WriteConsole(*colored_stream_, "\x1b[0m");
  colored_stream_.reset();
}

}  // namespace tarnwick
