#include "base/utf8_to_code_page_437.h"

#include <optional>
#include <string_view>

#include "base/closest_code_page_437.h"
#include "base/code_page_437.h"
#include "base/utf8.h"

namespace tarnwick {
namespace {

// How many bytes a character that starts with `lead` has; 0 for no lead byte of UTF-8.
std::size_t Utf8Length(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

}  // namespace

void Utf8ToCodePage437::Add(char byte) {
  bytes_.Append(std::string_view(&byte, 1));
  if (!valid_utf8_) return;
  const auto value = static_cast<unsigned char>(byte);
  if (pending_size_ == 0) {
    if (value < 0x80) return AddCharacter(value);
    pending_length_ = Utf8Length(value);
    if (pending_length_ == 0) {
      valid_utf8_ = false;
      return;
    }
  }
  pending_[pending_size_++] = byte;
  if (pending_size_ < pending_length_) {
    // A byte that is no continuation shows the character cut short at once.
    if ((value & 0xC0) != 0x80 && pending_size_ > 1) valid_utf8_ = false;
    return;
  }
  const Utf8Character character = DecodeUtf8(std::string_view(pending_, pending_size_));
  pending_size_ = 0;
  if (character.length == 0) {
    valid_utf8_ = false;
    return;
  }
  AddCharacter(character.code_point);
}

void Utf8ToCodePage437::AddCharacter(char32_t code_point) {
  if (code_point >= 0x80) beyond_ascii_ = true;
  std::optional<unsigned char> byte = Cp437Byte(code_point);
  const bool lacking = !byte;
  if (lacking) {
    byte = ClosestCp437Byte(code_point);
    if (!byte) all_have_a_byte_ = false;
  }
  const char converted = byte ? static_cast<char>(*byte) : '?';
  if (lacking && converted_.View().size() < ShortText::kCapacity) ++replaced_;
  converted_.Append(std::string_view(&converted, 1));
}

bool Utf8ToCodePage437::Converted() const {
  const bool utf8 = valid_utf8_ && pending_size_ == 0;
  return utf8 && (after_utf8_mark_ || (beyond_ascii_ && all_have_a_byte_));
}

ShortText Utf8ToCodePage437::Text() const { return Converted() ? converted_ : bytes_; }

}  // namespace tarnwick
