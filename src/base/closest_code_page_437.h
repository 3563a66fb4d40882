#pragma once

#include <optional>

namespace tarnwick {

/// For a character that code page 437 lacks and that is a letter, digit, space or
/// punctuation of the Latin scripts, general punctuation or a currency sign: the code
/// page 437 byte closest to it (Ł L, ź z, ǘ ü, — -, „ ", € E, a space for any space),
/// or "?" where none is close (Þ, ¾, a zero-width or direction mark). Nothing for any
/// other character, nor for those the code page has (Cp437Byte gives their byte).
std::optional<unsigned char> ClosestCp437Byte(char32_t code_point);

}  // namespace tarnwick
