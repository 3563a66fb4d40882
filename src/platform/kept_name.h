#pragma once

#include <string_view>

namespace tarnwick {

/// Why Windows cannot keep `name` as the name of a file in a directory, 0 when it can:
/// kCauseDeviceName for the name of a device (CON, PRN, AUX, COM0-COM9, LPT0-LPT9 and
/// their superscript forms, CONIN$, CONOUT$) with or without an extension, which every
/// other program takes for the device, kCauseNulName for the null device's (NUL); kCauseNameEndsInDotOrSpace for a name
/// ending in a dot or a space, which every other program reads without them. Made by
/// a call relative to a directory, such a file could not be opened, renamed or removed
/// by name again.
int UnkeptNameCause(std::wstring_view name);

}  // namespace tarnwick
