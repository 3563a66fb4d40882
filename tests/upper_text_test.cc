#include "run/upper_text.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace tarnwick {
namespace {

struct UpperCase {
  const char* name;
  std::string in;
  std::string out;
};

const UpperCase kUpperCases[] = {
    {"empty", "", ""},
    {"ascii small letters", "abcdefghijklmnopqrstuvwxyz", "ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
    {"ascii capitals stay", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
    {"digits and signs stay", "0123456789 /?-!@[`{~", "0123456789 /?-!@[`{~"},
    {"mixed help word", "hElP", "HELP"},
    {"a umlaut", "\x84", "\x8E"},
    {"u umlaut", "\x81", "\x9A"},
    {"o umlaut", "\x94", "\x99"},
    {"a ring", "\x86", "\x8F"},
    {"ae", "\x91", "\x92"},
    {"e acute", "\x82", "\x90"},
    {"n tilde", "\xA4", "\xA5"},
    {"c cedilla", "\x87", "\x80"},
    {"cp437 capitals stay", "\x8E\x9A\x99\x8F\x92\x90\xA5\x80", "\x8E\x9A\x99\x8F\x92\x90\xA5\x80"},
    // Small letters of code page 437 outside the eight pairs stay, e.g. sharp s.
    {"other cp437 letters stay", "\xE1\x83\x85\x88\xA0\xA1", "\xE1\x83\x85\x88\xA0\xA1"},
    {"bytes next to the letters stay", "@[`{", "@[`{"},
    {"embedded NUL kept", std::string("a\0b", 3), std::string("A\0B", 3)},
    {"mixed text", "M\x81nchen caf\x82 \x87", "M\x9ANCHEN CAF\x90 \x80"},
};

TEST(UpperText, Table) {
  for (const UpperCase& c : kUpperCases) {
    SCOPED_TRACE(c.name);
    const ShortText upper = UpperText(ShortText(c.in));
    EXPECT_EQ(upper.View(), c.out);
  }
}

TEST(UpperText, EveryOtherByteUnchanged) {
  // The bytes that do change, written out: a-z and the eight code-page 437 letters.
  std::set<int> changing = {0x84, 0x81, 0x94, 0x86, 0x91, 0x82, 0xA4, 0x87};
  for (int c = 'a'; c <= 'z'; ++c) changing.insert(c);
  for (int b = 0; b < 256; ++b) {
    if (changing.count(b) != 0) continue;
    SCOPED_TRACE(b);
    const std::string one(1, static_cast<char>(b));
    EXPECT_EQ(UpperText(ShortText(one)).View(), one);
  }
}

TEST(UpperText, FullLengthTextKeepsEveryByte) {
  const std::string in = std::string(254, 'x') + "\x84";
  const ShortText upper = UpperText(ShortText(in));
  EXPECT_EQ(upper.View(), std::string(254, 'X') + "\x8E");
}

TEST(UpperText, LeavesItsInputAlone) {
  const ShortText in("help");
  (void)UpperText(in);
  EXPECT_EQ(in.View(), "help");
}

}  // namespace
}  // namespace tarnwick
