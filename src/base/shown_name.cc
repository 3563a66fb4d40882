#include "base/shown_name.h"

#include "base/utf8.h"

namespace tarnwick {
namespace {

void AppendEscaped(std::string& shown, std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    shown += "\\x";
    shown += kHex[byte >> 4];
    shown += kHex[byte & 0x0f];
  }
}

}  // namespace

std::string ShownName(std::string_view name, NameEncoding encoding) {
  std::string shown;
  while (!name.empty()) {
    std::size_t length = 1;
    bool printable = false;
    if (encoding.form == NameEncoding::Form::Utf8) {
      const Utf8Character character = DecodeUtf8(name);
      // No separator of these names: shown as itself, it would let "\x1b" in a name
      // pass for the byte it spells.
      printable = character.length != 0 && IsPrintable(character.code_point) && character.code_point != '\\';
      length = character.length == 0 ? 1 : character.length;
    } else if (encoding.decoder != nullptr) {
      const Utf8Character character = encoding.decoder(name);
      printable = character.length != 0 && IsPrintable(character.code_point);
      length = character.length == 0 ? 1 : character.length;
    } else {
      const auto byte = static_cast<unsigned char>(name.front());
      printable = byte >= 0x20 && byte != 0x7f;
    }
    if (printable) {
      shown += name.substr(0, length);
    } else {
      AppendEscaped(shown, name.substr(0, length));
    }
    name.remove_prefix(length);
  }
  return shown;
}

}  // namespace tarnwick
