#include "base/code_page_437.h"
#include "base/utf8.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

namespace tarnwick {
namespace {

struct GlyphCase {
  unsigned char byte;
  const char* utf8;
};

// Looked up in the code page 437 chart: the picture bytes below 20h, the rules and
// blocks the bulletins draw with, letters above 7Fh.
const GlyphCase kGlyphCases[] = {
    {0x00, " "},
    {0x01, "\xE2\x98\xBA"},   // U+263A smiling face
    {0x07, "\xE2\x80\xA2"},   // U+2022 bullet, not a bell
    {0x0A, "\xE2\x97\x99"},   // U+25D9
    {0x0D, "\xE2\x99\xAA"},   // U+266A eighth note
    {0x16, "\xE2\x96\xAC"},   // U+25AC black rectangle
    {0x19, "\xE2\x86\x93"},   // U+2193 down arrow
    {0x1B, "\xE2\x86\x90"},   // U+2190 left arrow
    {0x1F, "\xE2\x96\xBC"},   // U+25BC
    {0x20, " "},
    {0x41, "A"},
    {0x7E, "~"},
    {0x7F, "\xE2\x8C\x82"},   // U+2302 house
    {0x80, "\xC3\x87"},       // U+00C7 C cedilla
    {0x9B, "\xC2\xA2"},       // U+00A2 cent
    {0xB0, "\xE2\x96\x91"},   // U+2591 light shade
    {0xC4, "\xE2\x94\x80"},   // U+2500 single rule
    {0xCD, "\xE2\x95\x90"},   // U+2550 double rule
    {0xDB, "\xE2\x96\x88"},   // U+2588 full block
    {0xE1, "\xC3\x9F"},       // U+00DF sharp s
    {0xFA, "\xC2\xB7"},       // U+00B7 middle dot
    {0xFE, "\xE2\x96\xA0"},   // U+25A0 black square
    {0xFF, "\xC2\xA0"},       // U+00A0 no-break space
};

TEST(Cp437GlyphTest, BytesShowAsTheirChartCharacters) {
  for (const GlyphCase& c : kGlyphCases) {
    EXPECT_EQ(Cp437Glyph(c.byte), c.utf8) << "byte " << static_cast<int>(c.byte);
  }
}

// Whatever the byte, what reaches the terminal is one printable character: no C0 or C1
// control, no DEL, and no two bytes share a picture.
TEST(Cp437GlyphTest, EveryByteIsOnePrintableCharacter) {
  std::set<std::string> seen;
  for (int byte = 0; byte < 256; ++byte) {
    const std::string glyph(Cp437Glyph(static_cast<unsigned char>(byte)));
    SCOPED_TRACE("byte " + std::to_string(byte));
    ASSERT_FALSE(glyph.empty());
    const auto lead = static_cast<unsigned char>(glyph[0]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    EXPECT_EQ(glyph.size(), length);
    EXPECT_FALSE(lead < 0x20 || lead == 0x7F);
    for (std::size_t i = 1; i < glyph.size(); ++i) {
      EXPECT_EQ(static_cast<unsigned char>(glyph[i]) & 0xC0, 0x80);
    }
    // U+0080-U+009F, the C1 controls, are C2 80 to C2 9F.
    EXPECT_FALSE(lead == 0xC2 && static_cast<unsigned char>(glyph[1]) < 0xA0);
    if (byte != 0x00) {
      EXPECT_TRUE(seen.insert(glyph).second) << "picture shared";
    }
  }
}

struct ByteCase {
  char32_t code_point;
  std::optional<unsigned char> byte;
};

// From the chart, the other way round: what a name typed in UTF-8 becomes.
const ByteCase kByteCases[] = {
    {U'A', 0x41},          {U'~', 0x7E},          {U'\t', 0x09},        {0x7F, 0x7F},
    {U'\u00E9', 0x82},     {U'\u00DC', 0x9A},     {U'\u00EF', 0x8B},     {U'\u2550', 0xCD},
    {U'\u00DF', 0xE1},     {U'\u00A0', 0xFF},     {U'\u00B7', 0xFA},     {U'\u2219', 0xF9},
    {U'\u20A7', 0x9E},     {U'\u2591', 0xB0},
    // Not in the code page.
    {U'\u20AC', std::nullopt}, {U'\u00C0', std::nullopt}, {U'\uFEFF', std::nullopt}, {0x1F600, std::nullopt},
    // The pictures of control bytes are no characters to write as those bytes.
    {U'\u263A', std::nullopt}, {U'\u2302', std::nullopt}, {U'\u2022', std::nullopt},
};

TEST(Cp437ByteTest, Table) {
  for (const ByteCase& c : kByteCases) {
    SCOPED_TRACE("U+" + std::to_string(static_cast<unsigned long>(c.code_point)));
    EXPECT_EQ(Cp437Byte(c.code_point), c.byte);
  }
}

// Every byte above 7Fh comes back from its own glyph.
TEST(Cp437ByteTest, EveryUpperByteComesBackFromItsGlyph) {
  for (int byte = 0x80; byte < 0x100; ++byte) {
    SCOPED_TRACE("byte " + std::to_string(byte));
    const Utf8Character glyph = DecodeUtf8(Cp437Glyph(static_cast<unsigned char>(byte)));
    EXPECT_EQ(Cp437Byte(glyph.code_point), static_cast<unsigned char>(byte));
  }
}

}  // namespace
}  // namespace tarnwick
