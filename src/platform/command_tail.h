#pragma once

#include <string>
#include <string_view>

namespace tarnwick {

/// The first argument of a whole command line, program name first, as DOS gives it: the
/// program name ends at a space or tab (or, when it starts with a quote, at the next
/// quote), and the argument is the first run of bytes above 20h after it. Quotes in the
/// tail are bytes like any other.
std::string FirstArgumentOfCommandLine(std::string_view command_line);

}  // namespace tarnwick
