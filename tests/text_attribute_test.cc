#include "platform/windows/text_attribute.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace tarnwick {
namespace {

struct AttributeCase {
  std::uint8_t current;
  std::uint8_t color;
  std::uint8_t result;
};

const AttributeCase kColorCases[] = {
    {0x07, 7, 0x07},   {0x07, 11, 0x0B},  {0x07, 14, 0x0E},
    // The background stays; the old foreground and blink go.
    {0x1F, 11, 0x1B},  {0x4E, 7, 0x47},   {0xF0, 14, 0x7E},  {0x70, 0, 0x70},
    // Above 15: blink, and the low four bits as the colour.
    {0x17, 16, 0x90},  {0x17, 27, 0x9B},  {0x00, 0xFF, 0x8F},
};

TEST(ColoredAttribute, Table) {
  for (const AttributeCase& c : kColorCases) {
    SCOPED_TRACE(std::to_string(c.current) + " with " + std::to_string(c.color));
    EXPECT_EQ(ColoredAttribute(c.current, c.color), c.result);
  }
}

TEST(NormalAttribute, ClearsBlinkAndKeepsTheRestOfTheByte) {
  EXPECT_EQ(NormalAttribute(0x07), 0x07);
  EXPECT_EQ(NormalAttribute(0x9E), 0x1E);
  EXPECT_EQ(NormalAttribute(0xFF), 0x7F);
  // The console's wider attribute bits (grid lines, reverse video) are no colour.
  EXPECT_EQ(NormalAttribute(0x4817), 0x17);
}

}  // namespace
}  // namespace tarnwick
