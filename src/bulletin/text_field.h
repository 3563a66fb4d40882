#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/short_text.h"

namespace tarnwick {

/// A fixed-width field before it is written out: fill bytes, part of the text, fill
/// bytes. The cutting rules live here once; a row places the cuts into its columns.
struct FieldCut {
  std::string_view text;
  std::size_t left_fill = 0;
  std::size_t right_fill = 0;
};

/// Left-aligned: the text and fill to the right; a longer text loses its end.
inline FieldCut PadRightCut(std::string_view text, std::uint8_t width) {
  if (text.size() > width) return {text.substr(0, width), 0, 0};
  return {text, 0, width - text.size()};
}
/// Right-aligned: fill and the text; a longer text loses its end, as with PadRightCut.
inline FieldCut PadLeftCut(std::string_view text, std::uint8_t width) {
  if (text.size() > width) return {text.substr(0, width), 0, 0};
  return {text, width - text.size(), 0};
}
/// Centred, an odd surplus of fill on the right; a longer text keeps the `width` bytes
/// that start at (length - width) / 2, the smaller half cut from the left.
FieldCut CenterCut(std::string_view text, std::uint8_t width);

// The field rules as whole texts. The rows are built by RowFields over the cuts above;
// PadRight, PadLeft, LongToText and AppendField are called only by tests and benchmarks,
// which hold the cuts to these plain forms.
ShortText PadRight(const ShortText& text, std::uint8_t width, char fill);
ShortText PadLeft(const ShortText& text, std::uint8_t width, char fill);
ShortText Center(const ShortText& text, std::uint8_t width, char fill);

/// Decimal digits, a minus sign first when negative; no leading zeros, no spaces.
ShortText LongToText(std::int32_t value);

/// Room for the decimal text of any 32-bit number.
inline constexpr std::size_t kDecimalRoom = 11;

/// LongToText written into `room`, for rows that are built without a ShortText.
inline std::string_view DecimalText(std::int32_t value, char (&room)[kDecimalRoom]) {
  char* const end = room + kDecimalRoom;
  char* start = end;
  std::uint32_t magnitude = value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
  do {
    *--start = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) *--start = '-';
  return {start, static_cast<std::size_t>(end - start)};
}

/// Appends the field's bytes to `out`.
void AppendField(std::string& out, const FieldCut& cut, char fill);

}  // namespace tarnwick
