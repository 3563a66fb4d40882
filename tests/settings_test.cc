#include "run/settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "base/run_end.h"
#include "fake_bbs.h"
#include "fake_calls.h"
#include "fake_platform.h"
#include "fake_process.h"

namespace tarnwick {
namespace {

using namespace std::string_literals;

// ---------------------------------------------------------------------------
// WithBackslash

struct BackslashCase {
  std::string in;
  char separator;
  std::string out;
  bool double_byte = false;  // names in code page 932 (Japanese)
};

// The bytes that begin a character of two bytes in code page 932.
LeadBytes Cp932LeadBytes() {
  LeadBytes lead;
  for (int byte = 0x81; byte <= 0x9F; ++byte) lead.set(static_cast<std::size_t>(byte));
  for (int byte = 0xE0; byte <= 0xFC; ++byte) lead.set(static_cast<std::size_t>(byte));
  return lead;
}

const BackslashCase kBackslashCases[] = {
    {"", '/', "/"},
    {"a", '/', "a/"},
    {"a/", '/', "a/"},
    {"/", '/', "/"},
    {"/bbs", '/', "/bbs/"},
    {"/bbs/", '/', "/bbs/"},
    {"/bbs//", '/', "/bbs//"},
    // A backslash is a plain byte on POSIX.
    {"C:\\BBS", '/', "C:\\BBS/"},
    {"", '\\', "\\"},
    {"a", '\\', "a\\"},
    {"a\\", '\\', "a\\"},
    {"C:\\BBS", '\\', "C:\\BBS\\"},
    {"C:\\BBS\\", '\\', "C:\\BBS\\"},
    {"C:/BBS/", '\\', "C:/BBS/\\"},
    {" ", '/', " /"},
    // Names are never cut: a 255-byte directory still gets its separator.
    {std::string(255, 'd'), '/', std::string(255, 'd') + "/"},
    {std::string(400, 'd'), '\\', std::string(400, 'd') + "\\"},
    // In code page 932 the second byte of 表 (95h 5Ch), ソ (83h 5Ch) or 能 (94h 5Ch)
    // is no backslash: the name ends in a letter.
    {"C:\\BBS\\\x95\x5C", '\\', "C:\\BBS\\\x95\x5C\\", true},
    {"C:\\BBS\\\x83\x5C", '\\', "C:\\BBS\\\x83\x5C\\", true},
    {"C:\\BBS\\\x94\x5C\\", '\\', "C:\\BBS\\\x94\x5C\\", true},
    {"\x95\x5C", '\\', "\x95\x5C\\", true},
    // Characters are counted from the start: here 95h is the second byte of 81h 95h,
    // and the backslash after it stands alone.
    {"C:\\\x81\x95\x5C", '\\', "C:\\\x81\x95\x5C", true},
    {"C:\\\x81\x95\x95\x5C", '\\', "C:\\\x81\x95\x95\x5C\\", true},
    // A single-byte katakana (A0h-DFh) is no lead byte, nor is a byte outside the sets.
    {"C:\\\xB1\x5C", '\\', "C:\\\xB1\x5C", true},
    {"C:\\\x80\x5C", '\\', "C:\\\x80\x5C", true},
    // A lead byte at the very end has no second byte: it is a character of its own.
    {"C:\\BBS\\\x95", '\\', "C:\\BBS\\\x95\\", true},
    {"", '\\', "\\", true},
    {"C:\\BBS\\", '\\', "C:\\BBS\\", true},
    // In a single-byte code page the same bytes end with a backslash.
    {"C:\\BBS\\\x95\x5C", '\\', "C:\\BBS\\\x95\x5C"},
};

TEST(WithBackslash, Table) {
  for (const BackslashCase& c : kBackslashCases) {
    SCOPED_TRACE("in \"" + c.in + "\" separator " + std::string(1, c.separator) +
                 (c.double_byte ? ", code page 932" : ""));
    // The process alone: a name's separator is its rule, and no file is asked for.
    FakeProcess platform;
    platform.separator = c.separator;
    if (c.double_byte) platform.lead_bytes = Cp932LeadBytes();
    EXPECT_EQ(WithBackslash(c.in, platform), c.out);
  }
}

// ---------------------------------------------------------------------------
// ConfigLines

// Where the reading of a file stops: from there on nothing it holds changes what was read.
enum class Reading {
  kGoesOn,          // the file ended inside line 1 or 2, which more bytes would continue
  kGoesOnAfterLine2, // lines after line 2 may hold settings
  kStopsAtCtrlZ,    // nothing after a Ctrl-Z is text
  kStopsAtUtf16Mark,
  kStopsOverLimit,  // line 2 went past what a directory name can be
};

// Whether the lines ask for more of the file after `reading`.
bool WantsMore(Reading reading) { return reading == Reading::kGoesOn || reading == Reading::kGoesOnAfterLine2; }

struct LinesCase {
  const char* name;
  std::string bytes;
  std::string line1;  // the board's name, as read
  std::string line2;  // the bulletin directory, as read
  Reading reading;
};

const std::string k300(300, 'N');
const std::string k255(255, 'N');
const std::string k400Dir = "/" + std::string(399, 'd');
// 300 e-acutes in UTF-8: 600 bytes.
std::string Repeated(std::string_view unit, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += unit;
  return out;
}
const std::string k300Accents = Repeated("\xC3\xA9", 300);

const LinesCase kLinesCases[] = {
    {"CR LF", "My Board\r\n/bbs/txt\r\n", "My Board", "/bbs/txt", Reading::kGoesOnAfterLine2},
    {"lone CR", "My Board\r/bbs/txt\r", "My Board", "/bbs/txt", Reading::kGoesOnAfterLine2},
    {"lone LF", "My Board\n/bbs/txt\n", "My Board", "/bbs/txt", Reading::kGoesOnAfterLine2},
    {"LF then CR LF", "My Board\n/bbs/txt\r\n", "My Board", "/bbs/txt", Reading::kGoesOnAfterLine2},
    {"CR LF then CR", "My Board\r\n/bbs/txt\r", "My Board", "/bbs/txt", Reading::kGoesOnAfterLine2},
    {"CR then LF", "My Board\r/bbs/txt\n", "My Board", "/bbs/txt", Reading::kGoesOnAfterLine2},
    {"line 2 without end", "My Board\r\n/bbs/txt", "My Board", "/bbs/txt", Reading::kGoesOn},
    {"line 2 without end, LF", "My Board\n/bbs/txt", "My Board", "/bbs/txt", Reading::kGoesOn},
    // A lone CR and then CR LF are two line ends: line 2 is the empty line between.
    {"CR CR LF", "My Board\r\r\n/bbs/txt\r\n", "My Board", "", Reading::kGoesOnAfterLine2},
    {"LF CR", "My Board\n\r/bbs/txt\r\n", "My Board", "", Reading::kGoesOnAfterLine2},
    {"LF LF", "My Board\n\n/bbs/txt\n", "My Board", "", Reading::kGoesOnAfterLine2},
    {"CR LF LF", "My Board\r\n\n/bbs/txt\n", "My Board", "", Reading::kGoesOnAfterLine2},
    {"Ctrl-Z in line 1", "My Bo\x1a" "ard\r\n/bbs/txt\r\n", "My Bo", "", Reading::kStopsAtCtrlZ},
    {"Ctrl-Z first", "\x1aMy Board\r\n/bbs/txt\r\n", "", "", Reading::kStopsAtCtrlZ},
    {"Ctrl-Z after CR", "My Board\r\x1a\n/bbs/txt\r\n", "My Board", "", Reading::kStopsAtCtrlZ},
    {"Ctrl-Z in line 2", "My Board\r\n/bbs/t\x1axt\r\n", "My Board", "/bbs/t", Reading::kStopsAtCtrlZ},
    {"Ctrl-Z ends line 2", "My Board\r\n/bbs/txt\x1a", "My Board", "/bbs/txt", Reading::kStopsAtCtrlZ},
    {"300-byte line 1", k300 + "\r\n/bbs/txt\r\n", k255, "/bbs/txt", Reading::kGoesOnAfterLine2},
    {"300-byte line 1, LF", k300 + "\n/bbs/txt\n", k255, "/bbs/txt", Reading::kGoesOnAfterLine2},
    {"255-byte line 1", k255 + "\r\n/bbs/txt\r\n", k255, "/bbs/txt", Reading::kGoesOnAfterLine2},
    {"256-byte line 1", k255 + "X\r\n/bbs/txt\r\n", k255, "/bbs/txt", Reading::kGoesOnAfterLine2},
    {"400-byte line 2", "My Board\r\n" + k400Dir + "\r\n", "My Board", k400Dir, Reading::kGoesOnAfterLine2},
    {"spaces kept", "  My Board  \r\n /bbs/txt \r\n", "  My Board  ", " /bbs/txt ", Reading::kGoesOnAfterLine2},
    {"tabs and cp437 kept", "\tCaf\x82\xCD\r\n/bbs/\x81\t\r\n", "\tCaf\x82\xCD", "/bbs/\x81\t", Reading::kGoesOnAfterLine2},
    {"NUL kept", std::string("My\0Board\r\n/bbs/\0txt\r\n", 21), std::string("My\0Board", 8),
     std::string("/bbs/\0txt", 9), Reading::kGoesOnAfterLine2},
    {"bytes after line 2", "My Board\r\n/bbs/txt\r\nthird\r\n\x1a" "rest", "My Board", "/bbs/txt",
     Reading::kStopsAtCtrlZ},
    {"long line 3", "My Board\r\n/bbs/txt\r\n" + k300 + "\r\n", "My Board", "/bbs/txt", Reading::kGoesOnAfterLine2},
    {"empty line 1", "\r\n/bbs/txt\r\n", "", "/bbs/txt", Reading::kGoesOnAfterLine2},
    {"empty line 1, LF", "\n/bbs/txt\n", "", "/bbs/txt", Reading::kGoesOnAfterLine2},
    {"empty file", "", "", "", Reading::kGoesOn},
    {"line 1 only", "My Board\r\n", "My Board", "", Reading::kGoesOn},
    {"line 1 only, no end", "My Board", "My Board", "", Reading::kGoesOn},
    {"empty lines only", "\r\n\r\n", "", "", Reading::kGoesOnAfterLine2},
    // Notepad's UTF-8 starts with a byte-order mark, which is no part of the board's name.
    {"UTF-8 mark", "\xEF\xBB\xBFMy Board\r\n/bbs/txt\r\n", "My Board", "/bbs/txt", Reading::kGoesOnAfterLine2},
    {"UTF-8 mark, empty line 1", "\xEF\xBB\xBF\r\n/bbs/txt\r\n", "", "/bbs/txt", Reading::kGoesOnAfterLine2},
    {"UTF-8 mark alone", "\xEF\xBB\xBF", "", "", Reading::kGoesOn},
    {"UTF-8 mark, 300-byte line 1", "\xEF\xBB\xBF" + k300 + "\r\n/bbs/txt\r\n", k255, "/bbs/txt", Reading::kGoesOnAfterLine2},
    // Only the mark at the very start is one; anywhere else the bytes are text.
    {"second UTF-8 mark", "\xEF\xBB\xBF\xEF\xBB\xBFMy\r\n/d\r\n", "\xEF\xBB\xBFMy", "/d", Reading::kGoesOnAfterLine2},
    {"UTF-8 mark after a byte", "M\xEF\xBB\xBF\r\n/d\r\n", "M\xEF\xBB\xBF", "/d", Reading::kGoesOnAfterLine2},
    {"UTF-8 mark on line 2", "My\r\n\xEF\xBB\xBF/d\r\n", "My", "\xEF\xBB\xBF/d", Reading::kGoesOnAfterLine2},
    {"start of a UTF-8 mark", "\xEF\xBBMy\r\n/d\r\n", "\xEF\xBBMy", "/d", Reading::kGoesOnAfterLine2},
    {"start of a UTF-8 mark, line end", "\xEF\xBB\r\n/d\r\n", "\xEF\xBB", "/d", Reading::kGoesOnAfterLine2},
    {"UTF-16 mark bytes apart", "\xFF\xFDM\r\n\xFE\xFF/d\r\n", "\xFF\xFDM", "\xFE\xFF/d", Reading::kGoesOnAfterLine2},
};

TEST(ConfigLines, WholeFile) {
  for (const LinesCase& c : kLinesCases) {
    SCOPED_TRACE(c.name);
    ConfigLines lines;
    EXPECT_EQ(lines.Feed(c.bytes), WantsMore(c.reading));
    EXPECT_EQ(lines.Line1().View(), c.line1);
    EXPECT_EQ(lines.Line2(), c.line2);
  }
}

// Feeds `bytes` the way the reader does, `block` bytes at a time, until the lines want
// no more or the file ends; returns what the last Feed answered.
bool FeedInBlocks(ConfigLines& lines, std::string_view bytes, std::size_t block) {
  bool more = true;
  for (std::size_t at = 0; at < bytes.size() && more; at += block) more = lines.Feed(bytes.substr(at, block));
  return more;
}

TEST(ConfigLines, EveryBlockSizeGivesTheSameLines) {
  for (const LinesCase& c : kLinesCases) {
    for (std::size_t block = 1; block <= std::max<std::size_t>(c.bytes.size(), 1); ++block) {
      SCOPED_TRACE(std::string(c.name) + ", blocks of " + std::to_string(block));
      ConfigLines lines;
      EXPECT_EQ(FeedInBlocks(lines, c.bytes, block), WantsMore(c.reading));
      EXPECT_EQ(lines.Line1().View(), c.line1);
      EXPECT_EQ(lines.Line2(), c.line2);
    }
  }
}

// Line 2 names a directory: more than 4096 bytes is no directory, and reading stops there.
TEST(ConfigLines, Line2OverItsLimitStopsTheReading) {
  struct Case {
    std::size_t line2_size;
    std::string after;
    bool too_long;
    Reading reading;
  };
  const Case cases[] = {
      {4095, "\r\nthird line", false, Reading::kGoesOnAfterLine2},
      {4096, "\r\nthird line", false, Reading::kGoesOnAfterLine2},
      {4096, "\x1a" "more", false, Reading::kStopsAtCtrlZ},
      {4096, "", false, Reading::kGoesOn},
      {4097, "\r\nthird line", true, Reading::kStopsOverLimit},
      {4097, "", true, Reading::kStopsOverLimit},
      {5000, "\r\nthird line", true, Reading::kStopsOverLimit},
  };
  for (const Case& c : cases) {
    for (const std::size_t block : {std::size_t{1}, std::size_t{4096}, std::size_t{100000}}) {
      SCOPED_TRACE(std::to_string(c.line2_size) + " bytes, blocks of " + std::to_string(block));
      const std::string bytes = k300 + "\r\n" + std::string(c.line2_size, 'd') + c.after;
      ConfigLines lines;
      bool more = true;
      std::size_t fed = 0;
      for (; fed < bytes.size() && more; fed += block) more = lines.Feed(std::string_view(bytes).substr(fed, block));
      EXPECT_EQ(more, WantsMore(c.reading));
      EXPECT_EQ(lines.Line2TooLong(), c.too_long);
      EXPECT_EQ(lines.Line1().View(), k255);
      if (!c.too_long) {
        EXPECT_EQ(lines.Line2(), std::string(c.line2_size, 'd'));
      }
      EXPECT_LE(lines.Line2().size(), ConfigLines::kMaxLine2);
      // Nothing past the byte that went over is asked for.
      if (c.too_long) {
        EXPECT_LE(fed, 302 + 4097 + block);
      }
    }
  }
}

// A file saved as UTF-16 ("Unicode") is no text of single bytes: with its byte-order
// mark it is refused at once, and without one as soon as its first two characters show
// their NUL bytes; a NUL byte in line 2 of single-byte text names no directory either.
TEST(ConfigLines, ValidOnlyForALine2OfSingleByteText) {
  struct Case {
    const char* name;
    std::string bytes;
    int fault;  // what keeps line 2 from naming the bulletin directory; 0: nothing
    Reading reading;
  };
  const Case cases[] = {
      {"plain", "My Board\r\n/bbs/txt\r\n", 0, Reading::kGoesOnAfterLine2},
      {"UTF-8 mark", "\xEF\xBB\xBFMy Board\r\n/bbs/txt\r\n", 0, Reading::kGoesOnAfterLine2},
      {"UTF-16 little-endian", "\xFF\xFEM\0y\0\r\0\n\0/\0d\0\r\0\n\0"s, kCauseConfigUtf16, Reading::kStopsAtUtf16Mark},
      {"UTF-16 big-endian", "\xFE\xFF\0M\0y\0\r\0\n\0/\0d\0\r\0\n"s, kCauseConfigUtf16, Reading::kStopsAtUtf16Mark},
      {"UTF-16 mark before single-byte lines", "\xFF\xFEMy Board\r\n/bbs/txt\r\n", kCauseConfigUtf16,
       Reading::kStopsAtUtf16Mark},
      {"UTF-16 mark alone", "\xFF\xFE", kCauseConfigUtf16, Reading::kStopsAtUtf16Mark},
      {"UTF-16 little-endian without a mark", "M\0y\0\r\0\n\0/\0d\0\r\0\n\0"s, kCauseConfigUtf16, Reading::kStopsAtUtf16Mark},
      {"UTF-16 big-endian without a mark", "\0M\0y\0\r\0\n\0/\0d\0\r\0\n"s, kCauseConfigUtf16, Reading::kStopsAtUtf16Mark},
      {"UTF-16 without a mark, an empty line 1", "\r\0\n\0/\0d\0\r\0\n\0"s, kCauseConfigUtf16, Reading::kStopsAtUtf16Mark},
      // One NUL beside a character is no UTF-16 yet.
      {"NUL second in line 1", "M\0y Board\r\n/bbs/txt\r\n"s, 0, Reading::kGoesOnAfterLine2},
      {"NUL in line 2", "My Board\r\n/bbs/\0txt\r\n"s, kCauseNulInLine2, Reading::kGoesOnAfterLine2},
      {"NUL ends line 2", "My Board\r\n/bbs/txt\0"s, kCauseNulInLine2, Reading::kGoesOn},
      {"NUL in line 1", "My\0Board\r\n/bbs/txt\r\n"s, 0, Reading::kGoesOnAfterLine2},
      {"NUL in line 3", "My Board\r\n/bbs/txt\r\n\0"s, 0, Reading::kGoesOnAfterLine2},
      {"UTF-16 mark after a UTF-8 one", "\xEF\xBB\xBF\xFF\xFEMy\r\n/d\r\n", 0, Reading::kGoesOnAfterLine2},
      {"no line 2", "My Board\r\n", kCauseNoLine2, Reading::kGoesOn},
      {"empty line 2", "My Board\r\n\r\n", kCauseEmptyLine2, Reading::kGoesOnAfterLine2},
      {"line 2 too long", "My Board\r\n" + std::string(4097, 'd'), kCauseLine2TooLong, Reading::kStopsOverLimit},
  };
  for (const Case& c : cases) {
    for (const std::size_t block : {std::size_t{1}, std::size_t{2}, std::size_t{4096}}) {
      SCOPED_TRACE(std::string(c.name) + ", blocks of " + std::to_string(block));
      ConfigLines lines;
      EXPECT_EQ(FeedInBlocks(lines, c.bytes, block), WantsMore(c.reading));
      EXPECT_EQ(lines.Fault(), c.fault);
      EXPECT_EQ(lines.Valid(), c.fault == 0);
      EXPECT_EQ(lines.Utf16(), c.fault == kCauseConfigUtf16);
    }
  }
}

TEST(ConfigLines, BytesFedAfterLine2ChangeNeitherLine) {
  ConfigLines lines;
  EXPECT_TRUE(lines.Feed("My Board\r\n/bbs/txt\r"));
  // The LF that would have ended the CR, and then more text.
  EXPECT_TRUE(lines.Feed("\nmore\r\n"));
  EXPECT_TRUE(lines.Feed("and more"));
  EXPECT_EQ(lines.Line1().View(), "My Board");
  EXPECT_EQ(lines.Line2(), "/bbs/txt");
}

TEST(ConfigLines, IgnoresBytesFedAfterCtrlZ) {
  ConfigLines lines;
  EXPECT_FALSE(lines.Feed("My Bo\x1a"));
  EXPECT_FALSE(lines.Feed("ard\r\n/bbs/txt\r\n"));
  EXPECT_EQ(lines.Line1().View(), "My Bo");
  EXPECT_EQ(lines.Line2(), "");
}

TEST(ConfigLines, EmptyFeedChangesNothing) {
  ConfigLines lines;
  EXPECT_TRUE(lines.Feed(""));
  EXPECT_TRUE(lines.Feed("My Board\r"));
  EXPECT_TRUE(lines.Feed(""));
  // The LF after an empty feed still belongs to the CR before it.
  EXPECT_TRUE(lines.Feed("\n/bbs/txt"));
  EXPECT_EQ(lines.Line1().View(), "My Board");
  EXPECT_EQ(lines.Line2(), "/bbs/txt");
}

// ---------------------------------------------------------------------------
// Settings after line 2

// What the lines after line 2 say: which calls are listed and where that was said.
struct SettingsCase {
  const char* name;
  std::string after_line2;
  std::size_t newest = 0;                // 0: every call
  std::vector<std::string> hidden = {};  // in code page 437
  int calls_line = 0;
  std::vector<int> hide_lines = {};
  std::vector<std::pair<int, std::string>> unknown = {};
};

const std::string kTwoLines = "My Board\r\n/bbs/txt\r\n";

const SettingsCase kSettingsCases[] = {
    {"nothing after line 2", ""},
    // Notes of today's files stay notes.
    {"notes", "Sysop: Jane, call me on line 2\r\n\r\n  see README\r\n"},
    {"calls", "calls = 20\r\n", 20, {}, 3},
    {"calls in capitals, tabs and spaces about", " \tCALLS\t=\t 7 \t\r\n", 7, {}, 3},
    {"calls without spaces nor line end", "Calls=9999", 9999, {}, 3},
    {"calls with leading zeros", "calls = 0020\r\n", 20, {}, 3},
    {"calls after notes, lone CR", "note\rnote\rcalls = 1\r", 1, {}, 5},
    {"hide", "hide = Sysop\r\nHIDE = Test Account\r\n", 0, {"Sysop", "Test Account"}, 0, {3, 4}},
    {"hide keeps the spaces inside", "hide =  John  Doe  \r\n", 0, {"John  Doe"}, 0, {3}},
    {"hide of 35 bytes", "hide = " + std::string(35, 'n') + "\r\n", 0, {std::string(35, 'n')}, 0, {3}},
    {"hide with blanks past the line's bound", "hide = Bob" + std::string(300, ' ') + "\t\r\n", 0, {"Bob"}, 0, {3}},
    // Read as line 1 is: UTF-8 of code page 437's characters becomes those bytes.
    {"hide in UTF-8", "hide = J\xC3\xBCrgen\r\n", 0, {"J\x81rgen"}, 0, {3}},
    {"hide in code page 437", "hide = J\x81rgen\r\n", 0, {"J\x81rgen"}, 0, {3}},
    {"hide in UTF-8 with a euro sign", "hide = \xE2\x82\xAC\xC3\xBC\r\n", 0, {"E\x81"}, 0, {3}},
    {"hide in UTF-8 with a Cyrillic letter", "hide = \xD0\x96\xC3\xBC\r\n", 0, {"\xD0\x96\xC3\xBC"}, 0, {3}},
    {"32 hides",
     [] {
       std::string lines;
       for (int i = 0; i < 32; ++i) lines += "hide = caller " + std::to_string(i) + "\r\n";
       return lines;
     }(),
     0,
     [] {
       std::vector<std::string> names;
       for (int i = 0; i < 32; ++i) names.push_back("caller " + std::to_string(i));
       return names;
     }(),
     0,
     [] {
       std::vector<int> lines;
       for (int i = 0; i < 32; ++i) lines.push_back(3 + i);
       return lines;
     }()},
    {"calls and hide", "hide = Sysop\r\ncalls = 10\r\n", 10, {"Sysop"}, 4, {3}},
    // A name that is no setting's is ignored, and said where.
    {"unknown names", "cals = 5\r\nlines=3\r\n", 0, {}, 0, {}, {{3, "cals"}, {4, "lines"}}},
    {"unknown name beside calls", "calls = 5\r\nColour = red\r\n", 5, {}, 3, {}, {{4, "Colour"}}},
    // Lines that are no `name = value` at all.
    {"no name", "= 5\r\n"},
    {"two words", "call s = 5\r\n"},
    {"colon", "calls: 5\r\n"},
    {"digit in the name", "calls2 = 5\r\n"},
    {"a mark before the name", "# calls = 5\r\n;hide = Sysop\r\n"},
    // Nothing after a Ctrl-Z is text.
    {"Ctrl-Z after calls", "calls = 5\x1a\r\ncalls = many\r\n", 5, {}, 3},
    {"Ctrl-Z before calls", "\x1a" "calls = 5\r\n"},
};

// Feeds a whole file, `block` bytes at a time, then ends it.
void FeedWhole(ConfigLines& lines, std::string_view bytes, std::size_t block) {
  if (FeedInBlocks(lines, bytes, block)) lines.Finish();
}

TEST(ConfigLines, SettingsAfterLine2) {
  for (const SettingsCase& c : kSettingsCases) {
    const std::string bytes = kTwoLines + c.after_line2;
    for (const std::size_t block : {std::size_t{1}, std::size_t{3}, bytes.size()}) {
      SCOPED_TRACE(std::string(c.name) + ", blocks of " + std::to_string(block));
      ConfigLines lines;
      FeedWhole(lines, bytes, block);
      EXPECT_EQ(lines.Fault(), 0);
      EXPECT_EQ(lines.Line1().View(), "My Board");
      EXPECT_EQ(lines.Line2(), "/bbs/txt");
      EXPECT_EQ(lines.Listed().newest, c.newest);
      EXPECT_EQ(lines.Listed().hidden, c.hidden);
      EXPECT_EQ(lines.Lines().calls, c.calls_line);
      EXPECT_EQ(lines.Lines().hide, c.hide_lines);
      std::vector<std::pair<int, std::string>> unknown;
      for (const SettingLines::Unknown& line : lines.Lines().unknown) unknown.emplace_back(line.line, line.name);
      EXPECT_EQ(unknown, c.unknown);
    }
  }
}

// After a UTF-8 byte-order mark the file is UTF-8 for certain: a name is converted even
// when code page 437 lacks some of its characters, each becoming the closest it has
// (the euro sign E), or "?" where none is close (a Cyrillic letter).
TEST(ConfigLines, HiddenNameAfterAUtf8MarkIsConverted) {
  ConfigLines lines;
  FeedWhole(lines, "\xEF\xBB\xBF" + kTwoLines + "hide = \xE2\x82\xAC\xC3\xBC\r\nhide = \xD0\x96\xC3\xBC\r\n", 1);
  EXPECT_EQ(lines.Listed().hidden, (std::vector<std::string>{"E\x81", "?\x81"}));
}

// A known setting with a value it cannot take is refused, at the first such line.
TEST(ConfigLines, WrongSettingsAreRefusedAtTheirLine) {
  struct Case {
    const char* name;
    std::string after_line2;
    int fault;
    int line;
  };
  const std::string hides = [] {
    std::string lines;
    for (int i = 0; i < 32; ++i) lines += "hide = caller " + std::to_string(i) + "\r\n";
    return lines;
  }();
  const Case cases[] = {
      {"calls in words", "calls = many\r\n", kCauseBadCalls, 3},
      {"calls of none", "calls = 0\r\n", kCauseBadCalls, 3},
      {"calls of zeros", "calls = 000\r\n", kCauseBadCalls, 3},
      {"calls over the most", "calls = 10000\r\n", kCauseBadCalls, 3},
      {"calls far over the most", "calls = 99999999999999999999999\r\n", kCauseBadCalls, 3},
      {"calls without a value", "note\r\ncalls =\r\n", kCauseBadCalls, 4},
      {"calls below zero", "calls = -5\r\n", kCauseBadCalls, 3},
      {"calls with a sign", "calls = +5\r\n", kCauseBadCalls, 3},
      {"calls of two numbers", "calls = 5 5\r\n", kCauseBadCalls, 3},
      {"calls with a fraction", "calls = 2.5\r\n", kCauseBadCalls, 3},
      {"calls with digits past the line's bound", "calls = " + std::string(300, '0') + "5\r\n", kCauseBadCalls, 3},
      {"calls at the end of the text", "calls = x\x1a", kCauseBadCalls, 3},
      {"calls at the end of the file", "calls = x", kCauseBadCalls, 3},
      {"calls twice", "calls = 5\r\nnote\r\ncalls = 6\r\n", kCauseCallsTwice, 5},
      {"hide without a name", "hide =\r\n", kCauseHideWithoutName, 3},
      {"hide of blanks", "hide = \t \r\n", kCauseHideWithoutName, 3},
      {"hide of 36 bytes", "hide = " + std::string(36, 'n') + "\r\n", kCauseHideNameTooLong, 3},
      {"hide past the line's bound", "hide = " + std::string(300, 'n') + "\r\n", kCauseHideNameTooLong, 3},
      {"a 33rd hide", hides + "hide = one more\r\n", kCauseTooManyHidden, 35},
      // The first wrong line is the one named.
      {"two wrong lines", "hide =\r\ncalls = many\r\n", kCauseHideWithoutName, 3},
  };
  for (const Case& c : cases) {
    for (const std::size_t block : {std::size_t{1}, std::size_t{4096}}) {
      SCOPED_TRACE(std::string(c.name) + ", blocks of " + std::to_string(block));
      ConfigLines lines;
      FeedWhole(lines, kTwoLines + c.after_line2, block);
      EXPECT_EQ(lines.Fault(), c.fault);
      EXPECT_EQ(lines.FaultLine(), c.line);
      EXPECT_FALSE(lines.Valid());
    }
  }
}

// What is wrong with line 2 comes first: it is met first.
TEST(ConfigLines, AWrongLine2IsTheFaultBeforeAnyWrongSetting) {
  ConfigLines lines;
  FeedWhole(lines, "My Board\r\n\r\ncalls = many\r\n", 4096);
  EXPECT_EQ(lines.Fault(), kCauseEmptyLine2);
  EXPECT_EQ(lines.FaultLine(), 0);
}

// Settings are looked for in the first kMaxSettingsText bytes after line 2, each line
// end counted as one; a line cut there is no setting, since its end might read otherwise.
TEST(ConfigLines, SettingsAreReadUpToTheirBound) {
  struct Case {
    const char* name;
    std::size_t notes;  // bytes of notes before the last line, its line end included
    std::string last;
    std::size_t newest;
  };
  const std::size_t bound = ConfigLines::kMaxSettingsText;
  const Case cases[] = {
      {"well before the bound", 1000, "calls = 25\r\n", 25},
      // "calls = 25" and its line end are 11 bytes.
      {"its line end the last byte", bound - 11, "calls = 25\r\n", 25},
      {"its line end past the bound", bound - 10, "calls = 25\r\n", 0},
      {"cut by the bound", bound - 5, "calls = 25\r\n", 0},
      {"past the bound", bound + 10, "calls = 25\r\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string notes = std::string(c.notes - 1, 'x') + "\n";
    ConfigLines lines;
    FeedWhole(lines, kTwoLines + notes + c.last, 4096);
    EXPECT_EQ(lines.Fault(), 0);
    EXPECT_EQ(lines.Listed().newest, c.newest);
  }
}

// ---------------------------------------------------------------------------
// GatherSettings through the fake platform

struct Gathered {
  std::optional<RunSettings> settings;
  std::optional<MessageExit> message;
  std::optional<RuntimeErrorExit> runtime_error;
};

Gathered Gather(FakePlatform& platform) {
  Gathered result;
  try {
    std::unique_ptr<DirectoryHandle> home;
    result.settings = GatherSettings(platform, platform, &home);
  } catch (const MessageExit& exit) {
    result.message = exit;
  } catch (const RuntimeErrorExit& error) {
    result.runtime_error = error;
  }
  return result;
}

// A board whose LORA is /bbs, with nothing in it yet.
FakePlatform Bbs() { return FakeBbs(std::nullopt); }

// Gathering ends with the message that /bbs/ holds no valid configuration.
void ExpectMsgNoConfig(FakePlatform& platform) {
  const Gathered got = Gather(platform);
  ASSERT_TRUE(got.message);
  EXPECT_EQ(got.message->message, Message::MsgNoConfig);
  EXPECT_EQ(got.message->variable, "/bbs/");
}

struct GoodConfigCase {
  const char* name;
  std::string config;
  std::string bbs_name;
  std::string output_dir;
};

const GoodConfigCase kGoodConfigCases[] = {
    {"CR LF", "My Board\r\n/bbs/txt\r\n", "My Board", "/bbs/txt/"},
    {"lone CR", "My Board\r/bbs/txt\r", "My Board", "/bbs/txt/"},
    {"lone LF", "My Board\n/bbs/txt\n", "My Board", "/bbs/txt/"},
    {"mixed", "My Board\n/bbs/txt\r\n", "My Board", "/bbs/txt/"},
    {"no line end at all on line 2", "My Board\r\n/bbs/txt", "My Board", "/bbs/txt/"},
    {"line 2 ends with /", "My Board\r\n/bbs/txt/\r\n", "My Board", "/bbs/txt/"},
    {"line 2 is the root", "My Board\r\n/\r\n", "My Board", "/"},
    {"Ctrl-Z in line 2", "My Board\r\n/bbs/t\x1axt\r\n", "My Board", "/bbs/t/"},
    {"300-byte line 1", k300 + "\r\n/bbs/txt\r\n", k255, "/bbs/txt/"},
    {"400-byte line 2", "My Board\r\n" + k400Dir + "\r\n", "My Board", k400Dir + "/"},
    {"spaces kept", " My Board \r\n /bbs/txt \r\n", " My Board ", " /bbs/txt /"},
    {"bytes after line 2", "My Board\r\n/bbs/txt\r\n/elsewhere\r\njunk", "My Board", "/bbs/txt/"},
    {"empty line 1", "\r\n/bbs/txt\r\n", "", "/bbs/txt/"},
    {"4096-byte line 2", "My Board\r\n/" + std::string(4095, 'd') + "\r\n", "My Board", "/" + std::string(4095, 'd') + "/"},
    // Line 1 may be of any length; only its start is kept.
    {"100000-byte line 1", std::string(100000, 'N') + "\r\n/bbs/txt\r\n", k255, "/bbs/txt/"},
    // No title starts with the mark of a file saved by Notepad as UTF-8.
    {"UTF-8 mark", "\xEF\xBB\xBFMy Board\r\n/bbs/txt\r\n", "My Board", "/bbs/txt/"},
    {"UTF-8 mark, empty line 1", "\xEF\xBB\xBF\r\n/bbs/txt\r\n", "", "/bbs/txt/"},
    {"NUL in line 1", "My\0Board\r\n/bbs/txt\r\n"s, "My\0Board"s, "/bbs/txt/"},
    // A name typed in a UTF-8 editor reaches the bulletins in code page 437 (82h é,
    // 9Ah Ü, 8Bh ï, CDh the double rule), Notepad's mark or none.
    {"UTF-8 name", "Caf\xC3\xA9 \xC3\x9Cn\xC3\xAF" "code BBS \xE2\x95\x90\r\n/bbs/txt\r\n",
     "Caf\x82 \x9An\x8B" "code BBS \xCD", "/bbs/txt/"},
    {"UTF-8 name after a mark", "\xEF\xBB\xBF" "Caf\xC3\xA9 \xE2\x95\x90\r\n/bbs/txt\r\n", "Caf\x82 \xCD", "/bbs/txt/"},
    {"UTF-8 name, LF only", "Caf\xC3\xA9\n/bbs/txt\n", "Caf\x82", "/bbs/txt/"},
    {"UTF-8 middle dot, bullet and no-break space", "\xC2\xB7\xE2\x88\x99\xC2\xA0\r\n/d\r\n", "\xFA\xF9\xFF", "/d/"},
    // A letter, punctuation or currency sign of the Latin scripts that code page 437
    // lacks becomes the closest it has (the euro sign E, Ł L, ź z, the dash -), mark or
    // none.
    {"UTF-8 with a euro sign", "Caf\xC3\xA9 \xE2\x82\xAC\r\n/d\r\n", "Caf\x82 E", "/d/"},
    {"UTF-8 with a euro sign after a mark", "\xEF\xBB\xBF" "Caf\xC3\xA9 \xE2\x82\xAC\r\n/d\r\n", "Caf\x82 E", "/d/"},
    {"UTF-8 Polish and a dash", "\xC5\x81\xC3\xB3" "d\xC5\xBA \xE2\x80\x94 BBS\r\n/d\r\n", "L\xA2" "dz - BBS", "/d/"},
    // Without a mark, any other character that code page 437 lacks (a Cyrillic letter)
    // leaves the bytes as they were: they may well be a code page's after all.
    {"UTF-8 with a Cyrillic letter", "Caf\xC3\xA9 \xD0\x96\r\n/d\r\n", "Caf\xC3\xA9 \xD0\x96", "/d/"},
    {"UTF-8 with a Cyrillic letter after a mark", "\xEF\xBB\xBF" "Caf\xC3\xA9 \xD0\x96\r\n/d\r\n", "Caf\x82 ?", "/d/"},
    // The pictures of control bytes would become control bytes: they count as missing.
    {"UTF-8 smiling face", "\xE2\x98\xBA\xC3\xA9\r\n/d\r\n", "\xE2\x98\xBA\xC3\xA9", "/d/"},
    {"UTF-8 smiling face after a mark", "\xEF\xBB\xBF\xE2\x98\xBA\xC3\xA9\r\n/d\r\n", "?\x82", "/d/"},
    {"a second mark after the first", "\xEF\xBB\xBF\xEF\xBB\xBFMy\r\n/d\r\n", "?My", "/d/"},
    // Code page 437 bytes are no valid UTF-8, and stay, mark or none.
    {"code page 437 name", "Caf\x82 \xCD\r\n/d\r\n", "Caf\x82 \xCD", "/d/"},
    {"code page 437 name after a mark", "\xEF\xBB\xBF" "Caf\x82 \xCD\r\n/d\r\n", "Caf\x82 \xCD", "/d/"},
    {"code page 437 letters that look like UTF-8", "\xC3\xC3\r\n/d\r\n", "\xC3\xC3", "/d/"},
    {"UTF-8 cut short at the line end", "Caf\xC3\r\n/d\r\n", "Caf\xC3", "/d/"},
    {"UTF-8 cut short after a character of code page 437", "Caf\xC3\xA9\xC3\r\n/d\r\n", "Caf\xC3\xA9\xC3", "/d/"},
    {"overlong form", "\xC0\xAF\xC3\xA9\r\n/d\r\n", "\xC0\xAF\xC3\xA9", "/d/"},
    {"surrogate", "\xED\xA0\x80\xC3\xA9\r\n/d\r\n", "\xED\xA0\x80\xC3\xA9", "/d/"},
    {"beyond U+10FFFF", "\xF4\x90\x80\x80\xC3\xA9\r\n/d\r\n", "\xF4\x90\x80\x80\xC3\xA9", "/d/"},
    // The whole line is judged: invalid bytes past the 255 kept still count.
    {"UTF-8 longer than 255 bytes", k300Accents + "\r\n/d\r\n", std::string(255, '\x82'), "/d/"},
    {"invalid byte past the kept start", k300Accents + "\xFF\r\n/d\r\n", k300Accents.substr(0, 255), "/d/"},
};

TEST(GatherSettings, GoodConfig) {
  for (const GoodConfigCase& c : kGoodConfigCases) {
    SCOPED_TRACE(c.name);
    FakePlatform platform = FakeBbs(c.config);
    const Gathered got = Gather(platform);
    ASSERT_TRUE(got.settings) << "message or run-time error instead of settings";
    EXPECT_EQ(got.settings->LoraDir, "/bbs/");
    EXPECT_EQ(got.settings->BbsName.View(), c.bbs_name);
    EXPECT_EQ(got.settings->OutputDir, c.output_dir);
    EXPECT_TRUE(Called(platform, FakeOp::Open, "/bbs/tarnwick.cfg"));
    EXPECT_TRUE(Called(platform, FakeOp::CloseRead, "/bbs/tarnwick.cfg"));
    EXPECT_FALSE(Called(platform, FakeOp::DropRead, "/bbs/tarnwick.cfg"));
  }
}

TEST(GatherSettings, EveryReadSizeGivesTheSameSettings) {
  for (const GoodConfigCase& c : kGoodConfigCases) {
    for (const std::size_t max_read : {1u, 2u, 3u, 4u, 7u}) {
      SCOPED_TRACE(std::string(c.name) + ", reads of " + std::to_string(max_read));
      FakePlatform platform = FakeBbs(c.config);
      platform.max_read = max_read;
      const Gathered got = Gather(platform);
      ASSERT_TRUE(got.settings);
      EXPECT_EQ(got.settings->BbsName.View(), c.bbs_name);
      EXPECT_EQ(got.settings->OutputDir, c.output_dir);
    }
  }
}

TEST(GatherSettings, CrLfSplitAcrossReads) {
  // Each read size puts the CR of line 1 last in a read and its LF first in the next
  // one; an LF taken as a second line end would make line 2 empty.
  struct Case {
    std::size_t max_read;
    std::string config;
    std::string bbs_name;
  };
  const Case cases[] = {
      {1, "A\r\n/d\r\n", "A"},
      {2, "A\r\n/d\r\n", "A"},
      {3, "AB\r\n/d\r\n", "AB"},
      {3, "ABCDE\r\n/d\r\n", "ABCDE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.max_read) + " " + c.config);
    FakePlatform platform = FakeBbs(c.config);
    platform.max_read = c.max_read;
    const Gathered got = Gather(platform);
    ASSERT_TRUE(got.settings);
    EXPECT_EQ(got.settings->BbsName.View(), c.bbs_name);
    EXPECT_EQ(got.settings->OutputDir, "/d/");
  }
}

struct BadConfigCase {
  const char* name;
  std::string config;
};

// Line 2 missing or empty: the bulletins would go to the root directory; or no text of
// single bytes.
const BadConfigCase kBadConfigCases[] = {
    {"empty file", ""},
    {"line 1 only", "My Board\r\n"},
    {"line 1 only, no line end", "My Board"},
    {"line 1 only, LF", "My Board\n"},
    {"empty line 2, CR LF", "My Board\r\n\r\n/bbs/txt\r\n"},
    {"empty line 2, LF", "My Board\n\n/bbs/txt\n"},
    {"empty line 2, LF, nothing after", "My Board\n\n"},
    {"empty line 2, lone CR", "My Board\r\r/bbs/txt\r"},
    {"CR CR LF", "My Board\r\r\n/bbs/txt\r\n"},
    {"Ctrl-Z in line 1", "My Bo\x1a" "ard\r\n/bbs/txt\r\n"},
    {"Ctrl-Z first in line 2", "My Board\r\n\x1a/bbs/txt\r\n"},
    {"two empty lines", "\r\n\r\n"},
    {"4097-byte line 2", "My Board\r\n/" + std::string(4096, 'd') + "\r\n"},
    {"5000-byte line 2", "My Board\r\n/" + std::string(4999, 'd') + "\r\n"},
    {"5000-byte line 2 without end", "My Board\r\n/" + std::string(4999, 'd')},
    // Saved as "Unicode": the name the system would see ends at the first NUL byte.
    {"UTF-16 little-endian", "\xFF\xFEM\0y\0\r\0\n\0/\0d\0\r\0\n\0"s},
    {"UTF-16 big-endian", "\xFE\xFF\0M\0y\0\r\0\n\0/\0d\0\r\0\n"s},
    {"UTF-16 mark before single-byte lines", "\xFF\xFEMy Board\r\n/bbs/txt\r\n"},
    {"UTF-16 without a mark", "M\0y\0\r\0\n\0/\0d\0\r\0\n\0"s},
    {"NUL in line 2", "My Board\r\n/bbs/\0txt\r\n"s},
    {"UTF-8 mark, no line 2", "\xEF\xBB\xBFMy Board\r\n"},
};

TEST(GatherSettings, Line2ThatNamesNoDirectoryIsMsgNoConfig) {
  for (const BadConfigCase& c : kBadConfigCases) {
    for (const std::size_t max_read : {std::size_t{1}, std::size_t{2}, std::size_t{4096}}) {
      SCOPED_TRACE(std::string(c.name) + ", reads of " + std::to_string(max_read));
      FakePlatform platform = FakeBbs(c.config);
      platform.max_read = max_read;
      ExpectMsgNoConfig(platform);
    }
  }
}

TEST(GatherSettings, ConfigThatCannotBeOpenedIsMsgNoConfig) {
  struct Case {
    const char* name;
    void (*setup)(FakePlatform&);
  };
  const Case cases[] = {
      {"no file", [](FakePlatform& p) { p.AddDirectory("/bbs/"); }},
      {"no directory", [](FakePlatform&) {}},
      {"only a near name",
       [](FakePlatform& p) {
         p.AddFile("/bbs/tarnwick.cf", "A\r\nB\r\n");
         p.AddFile("/bbs/tarnwick.cfg.bak", "A\r\nB\r\n");
       }},
      {"in another directory", [](FakePlatform& p) { p.AddFile("/bbs/txt/tarnwick.cfg", "A\r\nB\r\n"); }},
      {"a directory of that name", [](FakePlatform& p) { p.AddDirectory("/bbs/tarnwick.cfg/"); }},
      {"open denied",
       [](FakePlatform& p) {
         p.AddFile("/bbs/tarnwick.cfg", "A\r\nB\r\n");
         p.FailOn(FakeOp::Open, EACCES, "tarnwick.cfg");
       }},
      // A FIFO would wait for a writer, a device never end.
      {"a FIFO or device",
       [](FakePlatform& p) {
         p.AddFile("/bbs/tarnwick.cfg", "A\r\nB\r\n");
         p.files.at("/bbs/tarnwick.cfg").kind = FakePlatform::Kind::Special;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform platform = Bbs();
    c.setup(platform);
    ExpectMsgNoConfig(platform);
  }
}

// A root run becomes the home's owner once LORA is known and the home opened, before
// anything in the home is looked at: the configuration and everything after are that
// user's to read.
TEST(GatherSettings, BecomesTheHomesOwnerBeforeLookingInTheHome) {
  FakePlatform platform = FakeBbs("My Board\r\n/bbs/txt\r\n");
  ASSERT_TRUE(Gather(platform).settings);
  EXPECT_EQ(platform.became_owner_of, "/bbs/");
  const std::vector<FakeCall> before(platform.calls.begin(),
                                     platform.calls.begin() + static_cast<std::ptrdiff_t>(platform.calls_before_becoming_owner));
  EXPECT_EQ(before, (std::vector<FakeCall>{{FakeOp::Environment, "LORA", ""}, {FakeOp::OpenDirectoryToRead, "/bbs/", ""}}))
      << CallList(platform);
}

// A home that cannot be looked at holds no configuration to read: MsgNoConfig, with the
// reason when it is not simply missing. A step of becoming its owner that fails ends the
// run at that step, before anything in the home is read.
TEST(GatherSettings, BecomingTheHomesOwnerThatFailsEndsTheRunThere) {
  FakePlatform unseen = FakeBbs("My Board\r\n/bbs/txt\r\n");
  unseen.become_owner_error = EACCES;
  unseen.become_owner_failed = "stat";
  const Gathered not_seen = Gather(unseen);
  ASSERT_TRUE(not_seen.message);
  EXPECT_EQ(not_seen.message->message, Message::MsgNoConfig);
  EXPECT_EQ(not_seen.message->variable, "/bbs/");
  EXPECT_EQ(not_seen.message->cause, EACCES);
  EXPECT_EQ(not_seen.message->subject, "/bbs/tarnwick.cfg");
  EXPECT_EQ(unseen.calls.size(), unseen.calls_before_becoming_owner) << CallList(unseen);
  for (const std::string_view step : {"setgroups", "setgid", "setuid"}) {
    SCOPED_TRACE(step);
    FakePlatform refused = FakeBbs("My Board\r\n/bbs/txt\r\n");
    refused.become_owner_error = EPERM;
    refused.become_owner_failed = step;
    const Gathered got = Gather(refused);
    ASSERT_TRUE(got.runtime_error);
    EXPECT_EQ(got.runtime_error->number, EPERM);
    EXPECT_EQ(got.runtime_error->operation, step);
    EXPECT_EQ(got.runtime_error->file, "/bbs/");
    EXPECT_EQ(refused.calls.size(), refused.calls_before_becoming_owner) << CallList(refused);
  }
}

TEST(GatherSettings, ConfigThroughALinkIsRead) {
  FakePlatform platform = FakeBbs("My Board\r\n/bbs/txt\r\n");
  platform.files.at("/bbs/tarnwick.cfg").kind = FakePlatform::Kind::LinkToFile;
  const Gathered got = Gather(platform);
  ASSERT_TRUE(got.settings);
  EXPECT_EQ(got.settings->OutputDir, "/bbs/txt/");
}

// However large the file, reading ends soon after line 2 went over its limit.
TEST(GatherSettings, HugeLine2IsMsgNoConfigAfterFewReads) {
  FakePlatform platform = FakeBbs("My Board\r\n/" + std::string(1 << 20, 'd'));
  platform.max_read = 1024;
  ExpectMsgNoConfig(platform);
  EXPECT_LE(CountCalls(platform, FakeOp::Read, "/bbs/tarnwick.cfg"), 6);
  EXPECT_TRUE(Called(platform, FakeOp::CloseRead, "/bbs/tarnwick.cfg"));
}

TEST(GatherSettings, LoraMissingOrEmptyIsMsgNoLoraWithoutLookingForTheConfig) {
  struct Case {
    const char* name;
    std::optional<std::string> lora;
  };
  const Case cases[] = {{"unset", std::nullopt}, {"empty", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform platform;
    if (c.lora) platform.environment["LORA"] = *c.lora;
    platform.AddFile("/tarnwick.cfg", "My Board\r\n/bbs/txt\r\n");
    const Gathered got = Gather(platform);
    ASSERT_TRUE(got.message);
    EXPECT_EQ(got.message->message, Message::MsgNoLora);
    EXPECT_EQ(platform.calls, (std::vector<FakeCall>{{FakeOp::Environment, "LORA", ""}}));
  }
}

TEST(GatherSettings, LoraWithOrWithoutItsSeparatorOpensTheSameFile) {
  for (const char* lora : {"/bbs", "/bbs/"}) {
    for (const bool valid : {true, false}) {
      SCOPED_TRACE(std::string(lora) + (valid ? "" : ", no valid configuration"));
      FakePlatform platform = FakeBbs(valid ? kFakeBbsConfig : "My Board\r\n");
      platform.environment["LORA"] = lora;
      if (valid) {
        const Gathered got = Gather(platform);
        ASSERT_TRUE(got.settings);
        EXPECT_EQ(got.settings->LoraDir, "/bbs/");
      } else {
        // The message names the directory with one separator too.
        ExpectMsgNoConfig(platform);
      }
      EXPECT_TRUE(Called(platform, FakeOp::Open, "/bbs/tarnwick.cfg"));
      EXPECT_FALSE(Called(platform, FakeOp::Open, "/bbs//tarnwick.cfg"));
    }
  }
}

TEST(GatherSettings, LongLoraIsKeptWhole) {
  const std::string lora = "/" + std::string(299, 'b');
  FakePlatform platform;
  platform.environment["LORA"] = lora;
  platform.AddFile(lora + "/tarnwick.cfg", "My Board\r\n/bbs/txt\r\n");
  const Gathered got = Gather(platform);
  ASSERT_TRUE(got.settings);
  EXPECT_EQ(got.settings->LoraDir, lora + "/");
  EXPECT_TRUE(Called(platform, FakeOp::Open, lora + "/tarnwick.cfg"));
}

TEST(GatherSettings, ConfigNameMatchedIgnoringCase) {
  struct Case {
    const char* name;
    std::vector<std::string> entries;
    std::string opened;
  };
  const Case cases[] = {
      {"upper case only", {"TARNWICK.CFG"}, "/bbs/TARNWICK.CFG"},
      {"mixed case only", {"Tarnwick.Cfg"}, "/bbs/Tarnwick.Cfg"},
      {"exact name wins", {"TARNWICK.CFG", "tarnwick.cfg"}, "/bbs/tarnwick.cfg"},
      {"first in byte order", {"Tarnwick.cfg", "TARNWICK.CFG", "tarnwick.CFG"}, "/bbs/TARNWICK.CFG"},
      {"longer names do not match", {"TARNWICK.CFG.OLD", "XTARNWICK.CFG", "Tarnwick.cfg"},
       "/bbs/Tarnwick.cfg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform platform = Bbs();
    for (const std::string& entry : c.entries) {
      // Only the expected entry holds a valid configuration.
      const bool chosen = "/bbs/" + entry == c.opened;
      platform.AddFile("/bbs/" + entry, chosen ? "Chosen\r\n/bbs/txt\r\n" : "Wrong\r\n/wrong\r\n");
    }
    const Gathered got = Gather(platform);
    ASSERT_TRUE(got.settings);
    EXPECT_EQ(got.settings->BbsName.View(), "Chosen");
    EXPECT_EQ(got.settings->OutputDir, "/bbs/txt/");
    EXPECT_TRUE(Called(platform, FakeOp::Open, c.opened));
    // Found by its name alone: no other entry, nor the exact name, is tried.
    EXPECT_EQ(std::count_if(platform.calls.begin(), platform.calls.end(),
                            [](const FakeCall& call) { return call.op == FakeOp::Open; }),
              1)
        << CallList(platform);
    EXPECT_FALSE(CalledOnPrefix(platform, FakeOp::Create));
  }
}

TEST(GatherSettings, UpperCaseConfigMissingLine2IsMsgNoConfigWithLoraDir) {
  FakePlatform platform = Bbs();
  platform.AddFile("/bbs/TARNWICK.CFG", "My Board\r\n");
  ExpectMsgNoConfig(platform);
}

TEST(GatherSettings, ReadOrCloseFailureIsARuntimeError) {
  struct Case {
    const char* name;
    FakeOp fail_operation;
    int error;
    int nth;
    std::size_t max_read;
    std::string report_operation;
  };
  const Case cases[] = {
      {"first read", FakeOp::Read, EIO, 1, 4096, "read"},
      {"a later read", FakeOp::Read, EIO, 3, 1, "read"},
      {"read, access denied", FakeOp::Read, EACCES, 1, 4096, "read"},
      {"close", FakeOp::CloseRead, EIO, 1, 4096, "close"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform platform = FakeBbs("My Board\r\n/bbs/txt\r\n");
    platform.max_read = c.max_read;
    platform.FailOn(c.fail_operation, c.error, "tarnwick.cfg", c.nth);
    const Gathered got = Gather(platform);
    ASSERT_TRUE(got.runtime_error);
    EXPECT_EQ(got.runtime_error->number, c.error);
    EXPECT_EQ(got.runtime_error->operation, c.report_operation);
    EXPECT_EQ(got.runtime_error->file, "/bbs/tarnwick.cfg");
  }
}

// Settings are looked for in the first 64 KiB after line 2: a fault further on in the
// file does not matter, and a file of any size is read in bounded time.
TEST(GatherSettings, ReadFailureAfterTheSettingsIsNotSeen) {
  FakePlatform platform = FakeBbs("A\r\nB\r\n" + std::string(200000, 'x'));
  platform.max_read = 4096;
  platform.FailOn(FakeOp::Read, EIO, "tarnwick.cfg", 20);
  const Gathered got = Gather(platform);
  ASSERT_TRUE(got.settings);
  EXPECT_EQ(got.settings->BbsName.View(), "A");
  EXPECT_EQ(got.settings->OutputDir, "B/");
  EXPECT_EQ(CountCalls(platform, FakeOp::Read, "/bbs/tarnwick.cfg"), 17);
}

// Lines after line 2 may hold settings, so a read that fails there ends the run as one
// of lines 1 and 2 does.
TEST(GatherSettings, ReadFailureAmongTheSettingsIsARuntimeError) {
  FakePlatform platform = FakeBbs("A\r\nB\r\nnotes\r\ncalls = 20\r\n");
  platform.max_read = 6;
  platform.FailOn(FakeOp::Read, EIO, "tarnwick.cfg", 2);
  const Gathered got = Gather(platform);
  ASSERT_TRUE(got.runtime_error);
  EXPECT_EQ(got.runtime_error->number, EIO);
  EXPECT_EQ(got.runtime_error->operation, "read");
  EXPECT_EQ(got.runtime_error->file, "/bbs/tarnwick.cfg");
}

}  // namespace
}  // namespace tarnwick
