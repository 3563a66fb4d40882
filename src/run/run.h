#pragma once

#include <memory>

#include "platform/platform.h"

namespace tarnwick {

/// One whole run: the sharing probe, the help request, the settings, the lock of the
/// bulletin directory, the two bulletin passes. Returns the exit status: 0 after a
/// complete run or the usage screen, 1 after a message, the error number after a
/// run-time error report. Nothing is thrown out of it: memory running out anywhere is
/// run-time error 203, reported once the run has unwound and removed its temporary files.
int Main(Platform& platform);

/// The program: makes its platform with `make_platform` and runs Main on it. Memory
/// running out while the platform is made ends it with status 203 too, unreported,
/// since there is no console yet to report on.
int Main(int argc, char** argv, std::unique_ptr<Platform> (*make_platform)(int, char**));

}  // namespace tarnwick
