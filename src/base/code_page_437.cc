#include "base/code_page_437.h"

#include <algorithm>
#include <array>

#include "base/utf8.h"

namespace tarnwick {

namespace {

// What the PC's character generator draws for each byte, as UTF-8. Bytes below 20h
// and 7Fh have pictures too: a PC shows them when written straight to video memory,
// which is how a caller's screen shows a control byte its terminal does not act on.
// 00h draws nothing, so it is a space.
constexpr std::array<std::string_view, 256> kGlyphs = {
    "\x20", "\xE2\x98\xBA", "\xE2\x98\xBB", "\xE2\x99\xA5",
    "\xE2\x99\xA6", "\xE2\x99\xA3", "\xE2\x99\xA0", "\xE2\x80\xA2",  // 00h-07h  ☺☻♥♦♣♠•
    "\xE2\x97\x98", "\xE2\x97\x8B", "\xE2\x97\x99", "\xE2\x99\x82",
    "\xE2\x99\x80", "\xE2\x99\xAA", "\xE2\x99\xAB", "\xE2\x98\xBC",  // 08h-0Fh ◘○◙♂♀♪♫☼
    "\xE2\x96\xBA", "\xE2\x97\x84", "\xE2\x86\x95", "\xE2\x80\xBC",
    "\xC2\xB6", "\xC2\xA7", "\xE2\x96\xAC", "\xE2\x86\xA8",  // 10h-17h ►◄↕‼¶§▬↨
    "\xE2\x86\x91", "\xE2\x86\x93", "\xE2\x86\x92", "\xE2\x86\x90",
    "\xE2\x88\x9F", "\xE2\x86\x94", "\xE2\x96\xB2", "\xE2\x96\xBC",  // 18h-1Fh ↑↓→←∟↔▲▼
    " ", "!", "\"", "#",
    "$", "%", "&", "'",  // 20h-27h  !"#$%&'
    "(", ")", "*", "+",
    ",", "-", ".", "/",  // 28h-2Fh ()*+,-./
    "0", "1", "2", "3",
    "4", "5", "6", "7",  // 30h-37h 01234567
    "8", "9", ":", ";",
    "<", "=", ">", "?",  // 38h-3Fh 89:;<=>?
    "@", "A", "B", "C",
    "D", "E", "F", "G",  // 40h-47h @ABCDEFG
    "H", "I", "J", "K",
    "L", "M", "N", "O",  // 48h-4Fh HIJKLMNO
    "P", "Q", "R", "S",
    "T", "U", "V", "W",  // 50h-57h PQRSTUVW
    "X", "Y", "Z", "[",
    "\\", "]", "^", "_",  // 58h-5Fh XYZ[\]^_
    "`", "a", "b", "c",
    "d", "e", "f", "g",  // 60h-67h `abcdefg
    "h", "i", "j", "k",
    "l", "m", "n", "o",  // 68h-6Fh hijklmno
    "p", "q", "r", "s",
    "t", "u", "v", "w",  // 70h-77h pqrstuvw
    "x", "y", "z", "{",
    "|", "}", "~", "\xE2\x8C\x82",  // 78h-7Fh xyz{|}~⌂
    "\xC3\x87", "\xC3\xBC", "\xC3\xA9", "\xC3\xA2",
    "\xC3\xA4", "\xC3\xA0", "\xC3\xA5", "\xC3\xA7",  // 80h-87h Çüéâäàåç
    "\xC3\xAA", "\xC3\xAB", "\xC3\xA8", "\xC3\xAF",
    "\xC3\xAE", "\xC3\xAC", "\xC3\x84", "\xC3\x85",  // 88h-8Fh êëèïîìÄÅ
    "\xC3\x89", "\xC3\xA6", "\xC3\x86", "\xC3\xB4",
    "\xC3\xB6", "\xC3\xB2", "\xC3\xBB", "\xC3\xB9",  // 90h-97h ÉæÆôöòûù
    "\xC3\xBF", "\xC3\x96", "\xC3\x9C", "\xC2\xA2",
    "\xC2\xA3", "\xC2\xA5", "\xE2\x82\xA7", "\xC6\x92",  // 98h-9Fh ÿÖÜ¢£¥₧ƒ
    "\xC3\xA1", "\xC3\xAD", "\xC3\xB3", "\xC3\xBA",
    "\xC3\xB1", "\xC3\x91", "\xC2\xAA", "\xC2\xBA",  // A0h-A7h áíóúñÑªº
    "\xC2\xBF", "\xE2\x8C\x90", "\xC2\xAC", "\xC2\xBD",
    "\xC2\xBC", "\xC2\xA1", "\xC2\xAB", "\xC2\xBB",  // A8h-AFh ¿⌐¬½¼¡«»
    "\xE2\x96\x91", "\xE2\x96\x92", "\xE2\x96\x93", "\xE2\x94\x82",
    "\xE2\x94\xA4", "\xE2\x95\xA1", "\xE2\x95\xA2", "\xE2\x95\x96",  // B0h-B7h ░▒▓│┤╡╢╖
    "\xE2\x95\x95", "\xE2\x95\xA3", "\xE2\x95\x91", "\xE2\x95\x97",
    "\xE2\x95\x9D", "\xE2\x95\x9C", "\xE2\x95\x9B", "\xE2\x94\x90",  // B8h-BFh ╕╣║╗╝╜╛┐
    "\xE2\x94\x94", "\xE2\x94\xB4", "\xE2\x94\xAC", "\xE2\x94\x9C",
    "\xE2\x94\x80", "\xE2\x94\xBC", "\xE2\x95\x9E", "\xE2\x95\x9F",  // C0h-C7h └┴┬├─┼╞╟
    "\xE2\x95\x9A", "\xE2\x95\x94", "\xE2\x95\xA9", "\xE2\x95\xA6",
    "\xE2\x95\xA0", "\xE2\x95\x90", "\xE2\x95\xAC", "\xE2\x95\xA7",  // C8h-CFh ╚╔╩╦╠═╬╧
    "\xE2\x95\xA8", "\xE2\x95\xA4", "\xE2\x95\xA5", "\xE2\x95\x99",
    "\xE2\x95\x98", "\xE2\x95\x92", "\xE2\x95\x93", "\xE2\x95\xAB",  // D0h-D7h ╨╤╥╙╘╒╓╫
    "\xE2\x95\xAA", "\xE2\x94\x98", "\xE2\x94\x8C", "\xE2\x96\x88",
    "\xE2\x96\x84", "\xE2\x96\x8C", "\xE2\x96\x90", "\xE2\x96\x80",  // D8h-DFh ╪┘┌█▄▌▐▀
    "\xCE\xB1", "\xC3\x9F", "\xCE\x93", "\xCF\x80",
    "\xCE\xA3", "\xCF\x83", "\xC2\xB5", "\xCF\x84",  // E0h-E7h αßΓπΣσµτ
    "\xCE\xA6", "\xCE\x98", "\xCE\xA9", "\xCE\xB4",
    "\xE2\x88\x9E", "\xCF\x86", "\xCE\xB5", "\xE2\x88\xA9",  // E8h-EFh ΦΘΩδ∞φε∩
    "\xE2\x89\xA1", "\xC2\xB1", "\xE2\x89\xA5", "\xE2\x89\xA4",
    "\xE2\x8C\xA0", "\xE2\x8C\xA1", "\xC3\xB7", "\xE2\x89\x88",  // F0h-F7h ≡±≥≤⌠⌡÷≈
    "\xC2\xB0", "\xE2\x88\x99", "\xC2\xB7", "\xE2\x88\x9A",
    "\xE2\x81\xBF", "\xC2\xB2", "\xE2\x96\xA0", "\xC2\xA0",  // F8h-FFh °∙·√ⁿ²■ 
};

}  // namespace

std::string_view Cp437Glyph(unsigned char byte) { return kGlyphs[byte]; }

std::optional<unsigned char> Cp437Byte(char32_t code_point) {
  if (code_point < 0x80) return static_cast<unsigned char>(code_point);
  // The upper half by code point, made once: a name of any length is looked up quickly.
  struct Entry {
    char32_t code_point;
    unsigned char byte;
  };
  static const std::array<Entry, 128> kUpperHalf = [] {
    std::array<Entry, 128> entries{};
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const auto byte = static_cast<unsigned char>(0x80 + i);
      entries[i] = {DecodeUtf8(kGlyphs[byte]).code_point, byte};
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.code_point < b.code_point; });
    return entries;
  }();
  const auto found = std::lower_bound(kUpperHalf.begin(), kUpperHalf.end(), code_point,
                                      [](const Entry& entry, char32_t wanted) { return entry.code_point < wanted; });
  if (found == kUpperHalf.end() || found->code_point != code_point) return std::nullopt;
  return found->byte;
}

}  // namespace tarnwick
