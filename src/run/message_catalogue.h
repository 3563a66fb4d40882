#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "run/console.h"
#include "run/run_end.h"

namespace tarnwick {

/// How one catalogue message is shown and what the run's exit status is afterwards.
struct MessageText {
  ConsoleStream stream;
  int color;  // a PC text colour, or kStartupColor
  int status;
  std::vector<std::string> lines;  // without their line ends
};

/// The text of a catalogue message; `variable` is the directory of MsgNoConfig and MsgNoPath.
MessageText CatalogueMessage(Message message, std::string_view variable);

/// The one line of the run-time error report, with its line end.
std::string RuntimeErrorReport(const RuntimeErrorExit& error);

}  // namespace tarnwick
