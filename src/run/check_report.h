#pragma once

#include <string>
#include <vector>

#include "base/shown_name.h"
#include "run/check.h"

namespace tarnwick {

/// The lines, without their line ends, in which `tarnwick --check` tells a person what
/// it found; the message a run would end with follows them as a run prints it.
/// Names are shown as the platform writes them (ShownName), and the board name's glyphs
/// in the same bytes (ConsoleStreams::ConsoleTextOf), so that the lines are of one encoding.
std::vector<std::string> CheckReportLines(const CheckFindings& findings, Process& process,
                                          ConsoleStreams& console);

}  // namespace tarnwick
