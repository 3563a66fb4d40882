#include "base/shown_name.h"

#include "base/utf8.h"

namespace tarnwick {

std::string ShownName(std::string_view name) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string shown;
  while (!name.empty()) {
    const Utf8Character character = DecodeUtf8(name);
    const bool printable = character.length != 0 && IsPrintable(character.code_point);
    const std::size_t length = character.length == 0 ? 1 : character.length;
    if (printable) {
      shown += name.substr(0, length);
    } else {
      for (const char c : name.substr(0, length)) {
        const auto byte = static_cast<unsigned char>(c);
        shown += "\\x";
        shown += kHex[byte >> 4];
        shown += kHex[byte & 0x0f];
      }
    }
    name.remove_prefix(length);
  }
  return shown;
}

}  // namespace tarnwick
