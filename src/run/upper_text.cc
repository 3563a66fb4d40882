#include "run/upper_text.h"

namespace tarnwick {
namespace {

unsigned char UpperByte(unsigned char c) {
  if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 'a' + 'A');
  switch (c) {
    case 0x84: return 0x8E;
    case 0x81: return 0x9A;
    case 0x94: return 0x99;
    case 0x86: return 0x8F;
    case 0x91: return 0x92;
    case 0x82: return 0x90;
    case 0xA4: return 0xA5;
    case 0x87: return 0x80;
    default: return c;
  }
}

}  // namespace

ShortText UpperText(const ShortText& text) {
  ShortText upper = text;
  char* bytes = upper.MutableData();
  for (std::size_t i = 0; i < upper.Size(); ++i) {
    bytes[i] = static_cast<char>(UpperByte(static_cast<unsigned char>(bytes[i])));
  }
  return upper;
}

bool IsHelpRequest(std::string_view first_argument) {
  // Today's spellings are case-sensitive wherever they are used; only the DOS words are not.
  if (first_argument == "--help" || first_argument == "-h") return true;
  // Only the first 255 bytes of the argument take part in the comparison.
  const ShortText upper = UpperText(ShortText(first_argument));
  for (std::string_view word : {"/?", "?", "HELP", "-?"}) {
    if (upper.View() == word) return true;
  }
  return false;
}

bool IsVersionRequest(std::string_view first_argument) { return first_argument == "--version"; }

bool IsCheckRequest(std::string_view first_argument) { return first_argument == "--check"; }

}  // namespace tarnwick
