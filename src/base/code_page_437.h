#pragma once

#include <optional>
#include <string_view>

namespace tarnwick {

/// The Unicode character, as UTF-8, that a PC screen shows for a code page 437 byte.
/// Every byte has one, control bytes included (01h is U+263A, 7Fh U+2302); 00h is a
/// space.
std::string_view Cp437Glyph(unsigned char byte);

/// The code page 437 byte of a Unicode character: an ASCII character is its own byte,
/// a character above 7Fh the byte whose glyph it is; nothing when the code page lacks
/// it. The pictures of the control bytes (U+263A for 01h) give nothing: as a byte they
/// would act on a terminal instead of showing.
std::optional<unsigned char> Cp437Byte(char32_t code_point);

}  // namespace tarnwick
