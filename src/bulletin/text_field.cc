#include "bulletin/text_field.h"

#include <charconv>

namespace tarnwick {
namespace {

ShortText Filled(const FieldCut& cut, char fill) {
  ShortText result;
  result.AppendFill(cut.left_fill, fill).Append(cut.text).AppendFill(cut.right_fill, fill);
  return result;
}

}  // namespace

FieldCut PadRightCut(std::string_view text, std::uint8_t width) {
  if (text.size() > width) return {text.substr(0, width), 0, 0};
  return {text, 0, width - text.size()};
}

FieldCut PadLeftCut(std::string_view text, std::uint8_t width) {
  if (text.size() > width) return {text.substr(0, width), 0, 0};
  return {text, width - text.size(), 0};
}

FieldCut CenterCut(std::string_view text, std::uint8_t width) {
  if (text.size() > width) return {text.substr((text.size() - width) / 2, width), 0, 0};
  const std::size_t surplus = width - text.size();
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
  char digits[16];
  const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, value);
  return ShortText(std::string_view(digits, static_cast<std::size_t>(end.ptr - digits)));
}

void AppendField(std::string& out, const FieldCut& cut, char fill) {
  out.append(cut.left_fill, fill).append(cut.text).append(cut.right_fill, fill);
}

}  // namespace tarnwick
