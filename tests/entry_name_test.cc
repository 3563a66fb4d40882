// Names taken apart by character: in a double-byte code page the second byte of a
// character may have the value of a backslash, a dot or a letter.

#include "platform/entry_name.h"

#include <gtest/gtest.h>

#include <string>

namespace tarnwick {
namespace {

// The bytes that begin a character of two bytes in code page 932 (Japanese).
LeadBytes Cp932() {
  LeadBytes lead;
  for (int byte = 0x81; byte <= 0x9F; ++byte) lead.set(static_cast<std::size_t>(byte));
  for (int byte = 0xE0; byte <= 0xFC; ++byte) lead.set(static_cast<std::size_t>(byte));
  return lead;
}

struct SeparatorCase {
  const char* name;
  std::string text;
  bool cp932;
  bool holds;
};

// 表 is 95h 5Ch and 能 94h 5Ch in code page 932; in a single-byte set those are two
// characters, the second a backslash.
const SeparatorCase kSeparatorCases[] = {
    {"plain name", "page.html", false, false},
    {"backslash", "sub\\page.html", false, true},
    {"slash", "sub/page.html", false, true},
    {"table sign in 932", "\x95\x5C.html", true, false},
    {"table sign read as single bytes", "\x95\x5C.html", false, true},
    {"ability sign last in 932", "a\x94\x5C", true, false},
    {"lead byte alone at the end", "a\x95", true, false},
    {"backslash after a double-byte character", "\x95\x5C\\x", true, true},
    {"lead byte before a slash", "\x95/x", true, false},
    {"empty", "", true, false},
};

TEST(EntryName, SeparatorsAreFoundByCharacter) {
  for (const SeparatorCase& c : kSeparatorCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(HoldsSeparatorCharacter(c.text, "/\\", c.cp932 ? Cp932() : LeadBytes()), c.holds);
  }
}

struct CutCase {
  const char* name;
  std::string text;
  std::size_t most;
  bool cp932;
  std::string start;
};

const CutCase kCutCases[] = {
    {"short enough", "lastnod.ans", 20, false, "lastnod.ans"},
    {"exactly", "lastnod.ans", 11, false, "lastnod.ans"},
    {"cut", "lastnod.ans", 7, false, "lastnod"},
    {"nothing", "lastnod.ans", 0, false, ""},
    {"double-byte character kept whole", "a\x95\x5C" "b", 3, true, "a\x95\x5C"},
    {"double-byte character not split", "a\x95\x5C" "b", 2, true, "a"},
    // é is C3h A9h in UTF-8: never split.
    {"UTF-8 character not split", "caf\xC3\xA9s", 4, false, "caf"},
    {"UTF-8 character kept whole", "caf\xC3\xA9s", 5, false, "caf\xC3\xA9"},
};

TEST(EntryName, AStartIsCutBetweenCharacters) {
  for (const CutCase& c : kCutCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CharactersWithin(c.text, c.most, c.cp932 ? Cp932() : LeadBytes()), c.start);
  }
}

}  // namespace
}  // namespace tarnwick
