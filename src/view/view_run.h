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
/// shows it; "--html" writes one HTML page of them all instead; "-o OUTPUT" writes to
/// OUTPUT, which is replaced only when all was shown and written. Memory stays the
/// same whatever the files hold: they are read, drawn and written out in parts.
/// A file that cannot be read gets one line with the system's reason on standard
/// error and status 1 (with --html, no page); so does output that cannot be written or
/// closed. A wrong command line gets the usage on standard error and status 2;
/// "--help" the usage on standard output, "--version" the version, and 0.
int ViewMain(Platform& platform, const std::vector<std::string>& arguments);

}  // namespace tarnwick
