#pragma once

#include <string_view>

namespace tarnwick {

/// The Unicode character, as UTF-8, that a PC screen shows for a code page 437 byte.
/// Every byte has one, control bytes included (01h is U+263A, 7Fh U+2302); 00h is a
/// space.
std::string_view Cp437Glyph(unsigned char byte);

}  // namespace tarnwick
