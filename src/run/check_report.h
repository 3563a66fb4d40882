#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "base/shown_name.h"
#include "run/check.h"

namespace tarnwick {

/// What `tarnwick --check` tells a person it found; the message a run would end with
/// follows its lines as a run prints it.
struct CheckReport {
  /// Without their line ends. Names are shown as the platform writes them (ShownName).
  std::vector<std::string> lines;
  /// The board name's line, the one that is UTF-8 text (the glyphs of its code page 437
  /// bytes), to be written as text (ConsoleStreams::WriteConsoleText) so that it shows
  /// as its glyphs on a console and in the bytes of the other lines elsewhere.
  std::optional<std::size_t> text_line;
};

CheckReport CheckReportOf(const CheckFindings& findings, Process& process);

}  // namespace tarnwick
