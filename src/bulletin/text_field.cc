/*
 * Turns cuts, which only say what part of a text to keep and how much fill goes on each side, into
 * whole texts or appended bytes.
 */
#include "bulletin/text_field.h"

namespace tarnwick {
namespace {

ShortText Filled(const FieldCut& cut, char fill) {
  ShortText result;
  result.AppendFill(cut.left_fill, fill).Append(cut.text).AppendFill(cut.right_fill, fill);
  return result;
}

}  // namespace

FieldCut CenterCut(std::string_view text, std::uint8_t width) {
  // Testing the length first keeps both unsigned subtractions from wrapping. Eight bytes cut to
  // width 5 start at (8 - 5) / 2 = 1 and keep bytes 1 to 5.
  if (text.size() > width) return {text.substr((text.size() - width) / 2, width), 0, 0};
  const std::size_t surplus = width - text.size();
  // Five bytes in width 8 leave 3 to fill: 1 left, 2 right.
  return {text, surplus / 2, surplus - surplus / 2};
}

ShortText PadRight(const ShortText& text, std::uint8_t width, char fill) {
  return Filled(PadRightCut(text.View(), width), fill);
}

ShortText PadLeft(const ShortText& text, std::uint8_t width, char fill) {
  return Filled(PadLeftCut(text.View(), width), fill);
}

ShortText Center(const ShortText& text, std::uint8_t width, char fill) {
  return Filled(CenterCut(text.View(), width), fill);
}

ShortText LongToText(std::int32_t value) {
  char room[kDecimalRoom];
  return ShortText(DecimalText(value, room));
}

void AppendField(std::string& out, const FieldCut& cut, char fill) {
  out.append(cut.left_fill, fill).append(cut.text).append(cut.right_fill, fill);
}

}  // namespace tarnwick
