/*
 * Decodes the single character at the front of a text and, separately, judges whether a code point
 * can be shown. A length of 0 is the only sign of failure, so callers must choose their own step
 * past bad bytes.
 */
#include "base/utf8.h"

namespace tarnwick {

Utf8Character DecodeUtf8(std::string_view rest) {
  if (rest.empty()) return {};
  const auto lead = static_cast<unsigned char>(rest[0]);
  if (lead < 0x80) return {1, lead};
  std::size_t length = 0;
  char32_t code_point = 0;
  char32_t smallest = 0;
  // C0 and C1 are left out because they could only start overlong forms of ASCII.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code_point = lead & 0x1Fu, smallest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code_point = lead & 0x0Fu, smallest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code_point = lead & 0x07u, smallest = 0x10000;
  } else {
    return {};
  }
  if (rest.size() < length) return {};
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(rest[i]);
    if ((next & 0xC0) != 0x80) return {};
    // Each continuation byte adds six bits: E2 82 AC goes from 2 to 82h to 20ACh.
    code_point = (code_point << 6) | (next & 0x3Fu);
  }
  // The lead byte alone cannot rule these out: E0 80 80 gives 0, ED A0 80 gives D800h and F4 90 80
  // 80 gives 110000h.
  if (code_point < smallest || code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF)) {
    return {};
  }
  return {length, code_point};
}

bool IsPrintable(char32_t c) {
  if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return false;
  // Separators break the line; the others reorder what follows, so a name could show as
  // another.
  if (c == 0x2028 || c == 0x2029 || c == 0x061C || c == 0x200E || c == 0x200F) return false;
  if ((c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069)) return false;
  return true;
}

}  // namespace tarnwick
