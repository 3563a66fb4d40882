#pragma once

#include "platform/platform.h"

namespace tarnwick {

/// One whole run: the sharing probe, the help request, the settings, the two bulletin
/// passes. Returns the exit status: 0 after a complete run or the usage screen, 1
/// after a message, the error number after a run-time error report.
int Main(Platform& platform);

}  // namespace tarnwick
