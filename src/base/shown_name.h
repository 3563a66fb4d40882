#pragma once

#include <string>
#include <string_view>

namespace tarnwick {

/// A name as given (a file's path, an option), fit for a line on a terminal: every byte
/// that is not part of a printable UTF-8 character is shown as \xHH, so that no name
/// can move the cursor, retitle or query the terminal, or pass for another.
std::string ShownName(std::string_view name);

}  // namespace tarnwick
