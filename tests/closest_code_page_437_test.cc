#include "base/closest_code_page_437.h"
#include "base/code_page_437.h"
#include "base/utf8_to_code_page_437.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>

namespace tarnwick {
namespace {

struct ClosestCase {
  char32_t code_point;
  std::optional<unsigned char> byte;
};

const ClosestCase kClosestCases[] = {
    // Letters of Polish, Czech, Romanian, Turkish, Icelandic: their base letter, or the
    // letter with its first accent where the code page has that one.
    {U'\u0141', 'L'}, {U'\u0142', 'l'}, {U'\u017A', 'z'}, {U'\u017B', 'Z'}, {U'\u010D', 'c'}, {U'\u0159', 'r'},
    {U'\u016F', 'u'}, {U'\u021B', 't'}, {U'\u0131', 'i'}, {U'\u0130', 'I'}, {U'\u00C3', 'A'}, {U'\u0152', 'O'},
    {U'\u01D8', 0x81}, {U'\u1EBF', 0x88}, {U'\u00D0', 'D'}, {U'\u00DE', '?'},
    // Numbers: a digit where there is one.
    {U'\u00B3', '3'}, {U'\u00BE', '?'},
    // General punctuation: the mark of ASCII that looks like it, a space for a space.
    {U'\u2014', '-'}, {U'\u2013', '-'}, {U'\u2018', '\''}, {U'\u201E', '"'}, {U'\u2026', '.'}, {U'\u2022', 0xF9},
    {U'\u2009', ' '}, {U'\u2039', '<'}, {U'\u200B', '?'}, {U'\u202E', '?'}, {U'\u2066', '?'},
    // Currency: the letter it is written with; the lira the pound sign.
    {U'\u20AC', 'E'}, {U'\u20B9', 'R'}, {U'\u20A4', 0x9C}, {U'\u20AA', '?'},
    // None for what the code page has, and for what is none of those kinds.
    {U'\u00E9', std::nullopt}, {U'e', std::nullopt}, {U'\u20A7', std::nullopt}, {U'\u0416', std::nullopt},
    {U'\u263A', std::nullopt}, {U'\u00A9', std::nullopt}, {U'\u0085', std::nullopt}, {0x1F600, std::nullopt},
    {U'\u4E2D', std::nullopt},
};

TEST(ClosestCp437ByteTest, Table) {
  for (const ClosestCase& c : kClosestCases) {
    SCOPED_TRACE("U+" + std::to_string(static_cast<unsigned long>(c.code_point)));
    EXPECT_EQ(ClosestCp437Byte(c.code_point), c.byte);
  }
}

// Whatever the character, no closest byte is a control byte, which would act on a
// caller's terminal, and none is given for a character the code page has itself.
TEST(ClosestCp437ByteTest, NeverAControlByteNorForACharacterOfTheCodePage) {
  for (char32_t code_point = 0; code_point <= 0x10FFFF; ++code_point) {
    const std::optional<unsigned char> closest = ClosestCp437Byte(code_point);
    if (!closest) continue;
    EXPECT_GE(*closest, 0x20) << static_cast<unsigned long>(code_point);
    EXPECT_NE(*closest, 0x7F) << static_cast<unsigned long>(code_point);
    EXPECT_EQ(Cp437Byte(code_point), std::nullopt) << static_cast<unsigned long>(code_point);
  }
}

struct ConversionCase {
  const char* name;
  bool after_mark;
  std::string line;
  std::string text;
  std::size_t replaced;
};

const ConversionCase kConversionCases[] = {
    {"ASCII", false, "My Board", "My Board", 0},
    {"every character in the code page", false, "Caf\xC3\xA9 \xE2\x95\x90", "Caf\x82 \xCD", 0},
    {"Polish letters and an editor's dash", false, "\xC5\x81\xC3\xB3" "d\xC5\xBA \xE2\x80\x94 BBS", "L\xA2" "dz - BBS", 2 + 1},
    {"a euro sign", false, "\xE2\x82\xAC" "5 BBS", "E5 BBS", 1},
    {"a Cyrillic letter keeps the line's bytes", false, "\xC5\x81 \xD0\x96", "\xC5\x81 \xD0\x96", 0},
    {"after a mark, a Cyrillic letter is ?", true, "\xC5\x81 \xD0\x96", "L ?", 2},
    {"code page 437 bytes", false, "Caf\x82", "Caf\x82", 0},
    {"a character cut short", false, "\xC5\x81\xC5", "\xC5\x81\xC5", 0},
    // Only what the titles keep counts: 255 bytes.
    {"past 255 bytes", false, std::string(254, 'a') + "\xC5\x81\xC5\x81", std::string(254, 'a') + "L", 1},
};

TEST(Utf8ToCodePage437Test, ConvertsAndCountsWhatItReplaced) {
  for (const ConversionCase& c : kConversionCases) {
    SCOPED_TRACE(c.name);
    Utf8ToCodePage437 conversion(c.after_mark);
    for (const char byte : c.line) conversion.Add(byte);
    EXPECT_EQ(conversion.Text().View(), c.text);
    EXPECT_EQ(conversion.Replaced(), c.replaced);
  }
}

}  // namespace
}  // namespace tarnwick
