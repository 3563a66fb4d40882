#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/console_stream.h"
#include "base/pc_color.h"
#include "base/run_end.h"
#include "base/shown_name.h"

namespace tarnwick {

/// How one catalogue message is shown and what the run's exit status is afterwards.
struct MessageText {
  ConsoleStream stream;
  std::optional<PcColor> color;  // nothing: the start-up colour
  int status;
  std::vector<std::string> lines;  // without their line ends
};

/// The text of a catalogue message; `variable` is the directory of MsgNoConfig and MsgNoPath,
/// shown as `encoding` writes names (ShownName), so that no byte of it acts on a terminal.
MessageText CatalogueMessage(Message message, std::string_view variable, NameEncoding encoding);

/// The one line of the run-time error report, with its line end; the file is shown as
/// `encoding` writes names.
std::string RuntimeErrorReport(const RuntimeErrorExit& error, NameEncoding encoding);

}  // namespace tarnwick
