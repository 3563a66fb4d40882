#include "bulletin/text_field.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "base/short_text.h"

namespace tarnwick {
namespace {

using namespace std::string_literals;

enum class Routine { PadRight, PadLeft, Center };

const char* NameOf(Routine routine) {
  switch (routine) {
    case Routine::PadRight: return "PadRight";
    case Routine::PadLeft: return "PadLeft";
    case Routine::Center: return "Center";
  }
  return "?";
}

// 255 bytes whose three runs show which part of the text a cut keeps.
const std::string kLongest = std::string(100, 'a') + std::string(55, 'b') + std::string(100, 'c');

struct FieldCase {
  Routine routine;
  std::string text;
  std::uint8_t width;
  char fill;
  std::string expected;
};

const FieldCase kFieldCases[] = {
    // Left-aligned: fill on the right, a long text loses its end.
    {Routine::PadRight, "ABC", 5, ' ', "ABC  "},
    {Routine::PadRight, "ABCDEFG", 5, ' ', "ABCDE"},
    {Routine::PadRight, "ABCDE", 5, ' ', "ABCDE"},
    {Routine::PadRight, "ABCDEF", 5, ' ', "ABCDE"},
    {Routine::PadRight, "", 3, ' ', "   "},
    {Routine::PadRight, "ABC", 0, ' ', ""},
    {Routine::PadRight, "", 0, ' ', ""},
    {Routine::PadRight, "AB", 4, '.', "AB.."},
    {Routine::PadRight, "A\0B"s, 5, ' ', "A\0B  "s},
    {Routine::PadRight, "\xCD\x81", 3, ' ', "\xCD\x81 "},

    // Right-aligned: fill on the left, but a long text still loses its end.
    {Routine::PadLeft, "144", 5, ' ', "  144"},
    {Routine::PadLeft, "ABCDEFG", 6, ' ', "ABCDEF"},
    {Routine::PadLeft, "ABCDEF", 6, ' ', "ABCDEF"},
    {Routine::PadLeft, "ABCDEFG", 1, ' ', "A"},
    {Routine::PadLeft, "", 2, ' ', "  "},
    {Routine::PadLeft, "ABC", 0, ' ', ""},
    {Routine::PadLeft, "AB", 4, '*', "**AB"},
    {Routine::PadLeft, "\x1b\x16", 3, ' ', " \x1b\x16"},

    // Centred: odd surplus of fill goes right, odd cut comes off the right.
    {Routine::Center, "AB", 5, ' ', " AB  "},
    {Routine::Center, "ABCD", 8, ' ', "  ABCD  "},
    {Routine::Center, "ABCD", 4, ' ', "ABCD"},
    {Routine::Center, "ABCDEFG", 4, ' ', "BCDE"},
    {Routine::Center, "ABCDEF", 4, ' ', "BCDE"},
    {Routine::Center, "ABCDEF", 3, ' ', "BCD"},
    {Routine::Center, "ABCDEFG", 1, ' ', "D"},
    {Routine::Center, "ABCDEFGH", 1, ' ', "D"},
    {Routine::Center, "ABC", 0, ' ', ""},
    {Routine::Center, "", 0, ' ', ""},
    {Routine::Center, "", 3, ' ', "   "},
    {Routine::Center, "A", 4, '-', "-A--"},
    {Routine::Center, "Tarnwick v1.02", 79, ' ',
     std::string(32, ' ') + "Tarnwick v1.02" + std::string(33, ' ')},
    // Colour codes count as bytes like any other.
    {Routine::Center, "\x1b[0;1mAB", 4, ' ', "0;1m"},
    {Routine::Center, "\x1b[0;1mAB", 10, ' ', " \x1b[0;1mAB "},

    // The longest text there is.
    {Routine::PadRight, kLongest, 255, ' ', kLongest},
    {Routine::PadRight, kLongest, 254, ' ',
     std::string(100, 'a') + std::string(55, 'b') + std::string(99, 'c')},
    {Routine::PadLeft, kLongest, 255, ' ', kLongest},
    {Routine::PadLeft, kLongest, 100, ' ', std::string(100, 'a')},
    {Routine::Center, kLongest, 255, ' ', kLongest},
    {Routine::Center, kLongest, 254, ' ',
     std::string(100, 'a') + std::string(55, 'b') + std::string(99, 'c')},
    {Routine::Center, kLongest, 253, ' ',
     std::string(99, 'a') + std::string(55, 'b') + std::string(99, 'c')},
    {Routine::Center, kLongest, 79, ' ',
     std::string(12, 'a') + std::string(55, 'b') + std::string(12, 'c')},
    {Routine::PadRight, "AB", 255, ' ', "AB" + std::string(253, ' ')},
    {Routine::PadLeft, "AB", 255, ' ', std::string(253, ' ') + "AB"},
    {Routine::Center, "AB", 255, ' ', std::string(126, ' ') + "AB" + std::string(127, ' ')},
};

ShortText Apply(Routine routine, const ShortText& text, std::uint8_t width, char fill) {
  switch (routine) {
    case Routine::PadRight: return PadRight(text, width, fill);
    case Routine::PadLeft: return PadLeft(text, width, fill);
    case Routine::Center: return Center(text, width, fill);
  }
  return {};
}

FieldCut ApplyCut(Routine routine, std::string_view text, std::uint8_t width) {
  switch (routine) {
    case Routine::PadRight: return PadRightCut(text, width);
    case Routine::PadLeft: return PadLeftCut(text, width);
    case Routine::Center: return CenterCut(text, width);
  }
  return {};
}

TEST(TextFieldTest, FieldRoutinesPadAndCutByteForByte) {
  for (const FieldCase& c : kFieldCases) {
    SCOPED_TRACE(std::string(NameOf(c.routine)) + " of \"" + c.text + "\" (" +
                 std::to_string(c.text.size()) + " bytes) to width " + std::to_string(c.width));
    ASSERT_EQ(c.expected.size(), c.width) << "table entry is wrong";

    const ShortText result = Apply(c.routine, ShortText(std::string_view(c.text)), c.width, c.fill);
    EXPECT_EQ(result.View(), c.expected);

    // Rows use the cut forms straight into their buffer; they must agree to the byte.
    std::string appended = "x";
    AppendField(appended, ApplyCut(c.routine, c.text, c.width), c.fill);
    EXPECT_EQ(appended, "x" + c.expected);
  }
}

TEST(TextFieldTest, LongToTextWritesSignedDecimal) {
  const std::int16_t line_ffff = static_cast<std::int16_t>(0xFFFF);
  const std::uint16_t baud_ffff = 0xFFFF;
  const struct {
    std::int32_t value;
    std::string expected;
  } cases[] = {
      {0, "0"},
      {7, "7"},
      {-7, "-7"},
      {100, "100"},
      {-100000, "-100000"},
      {line_ffff, "-1"},  // a signed 16-bit field widens by sign
      {baud_ffff, "65535"},  // an unsigned one by zeros
      {std::numeric_limits<std::int16_t>::min(), "-32768"},
      {std::numeric_limits<std::int32_t>::min(), "-2147483648"},
      {std::numeric_limits<std::int32_t>::max(), "2147483647"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LongToText(c.value).View(), c.expected) << "value " << c.value;
  }
}

TEST(ShortTextTest, JoiningKeepsTheFirst255Bytes) {
  const struct {
    const char* label;
    std::string first;
    std::string second;
    std::string expected;
  } cases[] = {
      {"both fit", "Last ", "Callers", "Last Callers"},
      {"exactly full", std::string(200, 'a'), std::string(55, 'b'),
       std::string(200, 'a') + std::string(55, 'b')},
      {"one byte over", std::string(254, 'a'), "bc", std::string(254, 'a') + "b"},
      {"far over", std::string(200, 'a'), std::string(100, 'b'),
       std::string(200, 'a') + std::string(55, 'b')},
      {"already full", std::string(255, 'a'), "b", std::string(255, 'a')},
      {"NUL and high bytes are plain bytes", "A\0"s, "\xCD\x1a\0"s, "A\0\xCD\x1a\0"s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ShortText joined = ShortText(std::string_view(c.first)) + c.second;
    EXPECT_EQ(joined.View(), c.expected);
    EXPECT_EQ(joined.Size(), c.expected.size());

    ShortText appended(std::string_view(c.first));
    appended.Append(c.second);
    EXPECT_EQ(appended.View(), c.expected);
  }
}

TEST(ShortTextTest, StoringALongerTextKeepsItsFirst255Bytes) {
  const ShortText stored(std::string_view(std::string(254, 'a') + std::string(46, 'b')));
  EXPECT_EQ(stored.View(), std::string(254, 'a') + "b");

  ShortText filled(std::string_view(std::string(250, 'a')));
  filled.AppendFill(10, '-');
  EXPECT_EQ(filled.View(), std::string(250, 'a') + "-----");
}

TEST(ShortTextTest, CopiesAndSelfAssignmentKeepTheBytes) {
  ShortText original(std::string_view("Board\0\xCD"s));
  ShortText copy(original);
  EXPECT_EQ(copy.View(), "Board\0\xCD"s);

  ShortText assigned("something else");
  assigned = original;
  EXPECT_EQ(assigned.View(), "Board\0\xCD"s);

  const ShortText& same = assigned;
  assigned = same;
  EXPECT_EQ(assigned.View(), "Board\0\xCD"s);
}

}  // namespace
}  // namespace tarnwick
