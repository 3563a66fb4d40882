#pragma once

#include <cstddef>
#include <string_view>

namespace tarnwick {

/// One character at the start of some UTF-8 text.
struct Utf8Character {
  std::size_t length = 0;  // 1 to 4; 0: the bytes there are no valid UTF-8
  char32_t code_point = 0;
};

/// The character that `rest` starts with. Overlong forms, surrogates, code points
/// beyond U+10FFFF and a sequence cut short are not valid.
Utf8Character DecodeUtf8(std::string_view rest);

/// Whether a terminal or a page draws the character as a visible glyph or a space: not
/// a C0 or C1 control, DEL, a line or paragraph separator, or a mark that turns the
/// direction of the text.
bool IsPrintable(char32_t code_point);

}  // namespace tarnwick
