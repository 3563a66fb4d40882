#pragma once

#include "base/short_text.h"

namespace tarnwick {

/// Upper-cased copy for the help check: ASCII letters and eight code-page 437 letters
/// with accents (ä ü ö å æ é ñ ç) become capitals; all other bytes stay.
ShortText UpperText(const ShortText& text);

/// Whether the first command-line argument asks for the usage screen: /?, ?, HELP or -?
/// in any case, or --help or -h as written.
bool IsHelpRequest(std::string_view first_argument);

/// Whether the first command-line argument asks for the version: --version as written.
bool IsVersionRequest(std::string_view first_argument);

/// Whether the first command-line argument asks for a check instead of a run:
/// --check as written.
bool IsCheckRequest(std::string_view first_argument);

}  // namespace tarnwick
