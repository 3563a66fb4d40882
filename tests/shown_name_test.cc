#include "base/shown_name.h"

#include <gtest/gtest.h>

#include <string>

namespace tarnwick {
namespace {

struct ShownCase {
  const char* name;
  std::string bytes;
  std::string utf8;       // as shown where names are UTF-8
  std::string code_page;  // as shown where names are a code page's bytes
};

const ShownCase kShownCases[] = {
    {"plain", "/srv/bbs/txt/", "/srv/bbs/txt/", "/srv/bbs/txt/"},
    // A backslash is no separator of UTF-8 names: escaped, so that it cannot spell an escape.
    {"spaces and quotes", "\"C:\\BBS\" x", "\"C:\\x5cBBS\" x", "\"C:\\BBS\" x"},
    {"an escape spelt out", "/a\\x1b", "/a\\x5cx1b", "/a\\x1b"},
    {"UTF-8 letters", "/srv/caf\xC3\xA9/\xE2\x95\x90", "/srv/caf\xC3\xA9/\xE2\x95\x90", "/srv/caf\xC3\xA9/\xE2\x95\x90"},
    {"escape sequence", "/a\x1b]0;title\x07", "/a\\x1b]0;title\\x07", "/a\\x1b]0;title\\x07"},
    {"line ends", "a\r\nb", "a\\x0d\\x0ab", "a\\x0d\\x0ab"},
    {"NUL and DEL", std::string("a\0b\x7f", 4), "a\\x00b\\x7f", "a\\x00b\\x7f"},
    // A byte of a code page: a character there, no UTF-8.
    {"code page 1252 e-acute", "caf\xE9", "caf\\xe9", "caf\xE9"},
    {"C1 control in UTF-8", "a\xC2\x9B" "b", "a\\xc2\\x9bb", "a\xC2\x9B" "b"},
    {"UTF-8 cut short", "a\xE2\x95", "a\\xe2\\x95", "a\xE2\x95"},
    {"overlong", "\xC0\xAF", "\\xc0\\xaf", "\xC0\xAF"},
    {"a mark that turns the text", "a\xE2\x80\xAE" "b", "a\\xe2\\x80\\xaeb", "a\xE2\x80\xAE" "b"},
    // The isolates U+2066-U+2069 turn the text too.
    {"isolates", "\xE2\x81\xA6\xE2\x81\xA7\xE2\x81\xA8\xE2\x81\xA9",
     "\\xe2\\x81\\xa6\\xe2\\x81\\xa7\\xe2\\x81\\xa8\\xe2\\x81\\xa9",
     "\xE2\x81\xA6\xE2\x81\xA7\xE2\x81\xA8\xE2\x81\xA9"},
    {"double-byte name, second byte a backslash", "C:\\\x95\x5C", "C:\\x5c\\x95\\x5c", "C:\\\x95\x5C"},
    {"empty", "", "", ""},
};

TEST(ShownName, Table) {
  for (const ShownCase& c : kShownCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ShownName(c.bytes, NameEncoding::Utf8()), c.utf8);
    EXPECT_EQ(ShownName(c.bytes, NameEncoding::CodePage()), c.code_page);
  }
}

// Code page 1252 as Windows maps it: 80h-9Fh are letters and signs but for five bytes it
// leaves undefined, which become the C1 controls of their value.
Utf8Character Cp1252(std::string_view bytes) {
  static constexpr char16_t kHigh[32] = {
      0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  const auto byte = static_cast<unsigned char>(bytes.front());
  return {1, byte >= 0x80 && byte <= 0x9F ? char32_t{kHigh[byte - 0x80]} : char32_t{byte}};
}

// Code page 932 for the few characters below: 表 is 95h 5Ch; a lead byte without its
// second is no character.
Utf8Character Cp932(std::string_view bytes) {
  const auto byte = static_cast<unsigned char>(bytes.front());
  if (byte < 0x80) return {1, byte};
  if (bytes.size() >= 2 && byte == 0x95 && bytes[1] == 0x5C) return {2, 0x8868};
  return {};
}

struct DecodedCase {
  const char* name;
  CodePageDecoder decoder;
  std::string bytes;
  std::string shown;
};

const DecodedCase kDecodedCases[] = {
    {"undefined bytes of 1252 are C1 controls", Cp1252, "a\x81\x8D\x8F\x90\x9D" "b", "a\\x81\\x8d\\x8f\\x90\\x9db"},
    {"an OSC introducer in a directory name", Cp1252, "C:\\BBS\\\x9D" "0;x", "C:\\BBS\\\\x9d0;x"},
    {"letters and signs of 1252", Cp1252, "caf\xE9 \x80 \x9B \x8A", "caf\xE9 \x80 \x9B \x8A"},
    {"control bytes", Cp1252, "a\x1b[2J\x7f", "a\\x1b[2J\\x7f"},
    {"double-byte character, second byte a backslash", Cp932, "C:\\\x95\x5C", "C:\\\x95\x5C"},
    {"lead byte without its second", Cp932, "a\x95", "a\\x95"},
};

TEST(ShownName, InACodePageOfKnownCharactersEachIsJudgedAsItself) {
  for (const DecodedCase& c : kDecodedCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ShownName(c.bytes, NameEncoding::CodePage(c.decoder)), c.shown);
  }
}

}  // namespace
}  // namespace tarnwick
