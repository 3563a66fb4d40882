#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/short_text.h"

namespace tarnwick {

/// A fixed-width field before it is written out: fill bytes, part of the text, fill
/// bytes. The cutting rules live here once; rows append cuts to their buffer directly.
struct FieldCut {
  std::string_view text;
  std::size_t left_fill = 0;
  std::size_t right_fill = 0;
};

/// Left-aligned: the text and fill to the right; a longer text loses its end.
FieldCut PadRightCut(std::string_view text, std::uint8_t width);
/// Right-aligned: fill and the text; a longer text loses its end, as with PadRightCut.
FieldCut PadLeftCut(std::string_view text, std::uint8_t width);
/// Centred, an odd surplus of fill on the right; a longer text keeps the `width` bytes
/// that start at (length - width) / 2, the smaller half cut from the left.
FieldCut CenterCut(std::string_view text, std::uint8_t width);

ShortText PadRight(const ShortText& text, std::uint8_t width, char fill);
ShortText PadLeft(const ShortText& text, std::uint8_t width, char fill);
ShortText Center(const ShortText& text, std::uint8_t width, char fill);

/// Decimal digits, a minus sign first when negative; no leading zeros, no spaces.
ShortText LongToText(std::int32_t value);

/// Appends the field's bytes to `out`.
void AppendField(std::string& out, const FieldCut& cut, char fill);

}  // namespace tarnwick
