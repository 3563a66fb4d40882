#include "platform/command_tail.h"

namespace tarnwick {
namespace {

bool Above20h(char c) { return static_cast<unsigned char>(c) > 0x20; }

}  // namespace

std::string FirstArgumentOfCommandLine(std::string_view command_line) {
  std::size_t i = 0;
  if (!command_line.empty() && command_line[0] == '"') {
    const std::size_t quote = command_line.find('"', 1);
    i = quote == std::string_view::npos ? command_line.size() : quote + 1;
  } else {
    while (i < command_line.size() && command_line[i] != ' ' && command_line[i] != '\t') ++i;
  }
  while (i < command_line.size() && !Above20h(command_line[i])) ++i;
  const std::size_t begin = i;
  while (i < command_line.size() && Above20h(command_line[i])) ++i;
  return std::string(command_line.substr(begin, i - begin));
}

}  // namespace tarnwick
