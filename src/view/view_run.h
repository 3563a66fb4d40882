#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

namespace tarnwick {

/// The most bytes a file may hold to be shown: far more than the bulletins of any call
/// log, and a stop for a device that never ends.
inline constexpr std::size_t kMostViewedBytes = 256u << 20;

/// Runs tarnwick-view on its command-line arguments (the program's name left out).
/// "tarnwick-view FILE..." writes each file to standard output as a UTF-8 terminal
/// shows it; "--html" first writes one HTML page of them all instead. A file that
/// cannot be read gets one line on standard error and status 1 (with --html, no page);
/// a wrong command line gets the usage on standard error and status 2; "--help" the
/// usage on standard output and 0.
int ViewMain(Platform& platform, const std::vector<std::string>& arguments);

}  // namespace tarnwick
