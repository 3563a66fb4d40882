/*
 * Compares the heads, feet and rows that the layout code makes, byte for byte, with lines put
 * together by hand. Tables of cases give the text that a line should show; the by_hand helpers add
 * the colour codes and fixed lines of each format, so that one table entry for a row serves every
 * format. The expected side never calls the layout code under test, and the sizes of the hand-made
 * pieces are checked on their own first. Heads are checked for centring and cutting, rows for
 * column widths, odd numbers and control bytes, and for staying inside their own bytes when placed
 * in a buffer.
 */
#include "bulletin/bulletin_layout.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "calllog/call_record.h"
#include "expected_bulletin.h"
#include "hand_made_of.h"
#include "run/settings.h"

namespace tarnwick {
namespace {

using namespace std::string_literals;

using by_hand::kAnsiBold;
using by_hand::kAnsiGreen;
using by_hand::kAnsiReset;
using by_hand::kAvtGreen;
using by_hand::kAvtGrey;
using by_hand::kAvtWhite;
using by_hand::kCallersWord;
using by_hand::kCrLf;
using by_hand::kMailWord;
using by_hand::kNameHeader;
using by_hand::kNodeHeader;
using by_hand::kRule;
using by_hand::kVersion;
using by_hand::Slot;
using by_hand::Spaces;

// Names the format in failure messages; the labels in the tables repeat, so a label alone would
// not tell which case failed.
const char* NameOf(BulletinFormat format) {
  switch (format) {
    case BulletinFormat::Ansi: return "Ansi";
    case BulletinFormat::Ascii: return "Ascii";
    case BulletinFormat::Avatar: return "Avatar";
  }
  // Reached only by a value that is none of the enumerators. The switch has no default, so a
  // compiler can warn when a new format is missing from it.
  return "?";
}

TEST(BulletinLayoutTest, LiteralBlocksAreTheDocumentedSizes) {
  // Guards the hand-made pieces every expected bulletin is built from.
  EXPECT_EQ(kNodeHeader.size(), 64u);
  // Both headers have the same length because both end with the "Location" heading: it starts at
  // 56 and is 8 bytes long, 64 in all.
  EXPECT_EQ(kNameHeader.size(), 64u);
  // The heading ends where the rate ends in a row with a one-digit line number: 25 + 8 = 33, and
  // 22 for the name, 4 for the line and 7 for the rate are 33 too.
  EXPECT_EQ(kNodeHeader.find("BaudRate"), 25u);
  // The location column of such a row starts here as well: 22 + 4 + 7 + 6 + 6 + 6 + 5 = 56.
  EXPECT_EQ(kNodeHeader.find("Location"), 56u);
  // 79 bytes is the full width of a line, the same as a title line and an ASCII row with a
  // one-digit line number.
  EXPECT_EQ(kVersion.size(), 79u);
}

// ---------------------------------------------------------------------------------------
// Heads

// Board names whose titles no longer fit the screen.
const std::string kName60 = "<" + std::string(58, '=') + ">";
// With the 19 bytes of "Last Mail Calls to " this makes 80, one too many. The angle brackets mark
// both ends of the name, so a cut at either end shows.
const std::string kName61 = "<" + std::string(59, '=') + ">";
// 19 + 70 = 89 is ten too many, so five bytes go from each end and the cut reaches into the words
// on the left.
const std::string kName70 = "<" + std::string(68, '=') + ">";
// Three letters show which part of the name survives. The ASCII Nodes title is cut to 255 bytes,
// then loses (255 - 79) / 2 = 88 on the left: 19 of words and all 69 a's. What is left is exactly
// the 79 b's.
const std::string kName255 = std::string(69, 'a') + std::string(79, 'b') + std::string(107, 'c');
// The sysop's own text goes out as it stands, control bytes and all.
const std::string kControlName = "\x1b[5mMy"s + '\0' + '\x07' + "Board";

// One title to check. The lines of the head below the title do not depend on the board's name, so
// they are not part of an entry.
struct HeadCase {
  const char* label;
  BulletinFormat format;
  ListKind list;
  std::string bbs_name;
  std::string title_line;  // line 1 without its CR LF
};

// Colour codes count as bytes of the title, both for centring and for cutting. "My Board" makes 27
// bytes in ASCII, so 52 spaces split into 26 and 26; with the 3-byte AVATAR code it makes 30, and
// 49 split into 24 and 25. An odd space goes to the right, and so does an odd byte to cut: ANSI
// Humans with kName60 is 82 bytes, loses one on the left and two on the right, and starts with
// what remains of the escape sequence.
const HeadCase kHeadCases[] = {
    {"worked example", BulletinFormat::Ascii, ListKind::Nodes, "My Board",
     Spaces(26) + "Last Mail Calls to My Board" + Spaces(26)},
    {"worked example", BulletinFormat::Ansi, ListKind::Nodes, "My Board",
     Spaces(23) + kAnsiBold + "Last Mail Calls to My Board" + Spaces(23)},
    {"worked example", BulletinFormat::Avatar, ListKind::Nodes, "My Board",
     Spaces(24) + kAvtWhite + "Last Mail Calls to My Board" + Spaces(25)},
    {"worked example", BulletinFormat::Ascii, ListKind::Humans, "My Board",
     Spaces(27) + "Last Callers to My Board" + Spaces(28)},
    {"worked example", BulletinFormat::Ansi, ListKind::Humans, "My Board",
     Spaces(24) + kAnsiBold + "Last Callers to My Board" + Spaces(25)},
    {"worked example", BulletinFormat::Avatar, ListKind::Humans, "My Board",
     Spaces(26) + kAvtWhite + "Last Callers to My Board" + Spaces(26)},

    {"empty name", BulletinFormat::Ascii, ListKind::Nodes, "",
     Spaces(30) + kMailWord + Spaces(30)},
    {"empty name", BulletinFormat::Ascii, ListKind::Humans, "",
     Spaces(31) + kCallersWord + Spaces(32)},
    {"empty name", BulletinFormat::Ansi, ListKind::Nodes, "",
     Spaces(27) + kAnsiBold + kMailWord + Spaces(27)},
    {"empty name", BulletinFormat::Ansi, ListKind::Humans, "",
     Spaces(28) + kAnsiBold + kCallersWord + Spaces(29)},
    {"empty name", BulletinFormat::Avatar, ListKind::Nodes, "",
     Spaces(28) + kAvtWhite + kMailWord + Spaces(29)},
    {"empty name", BulletinFormat::Avatar, ListKind::Humans, "",
     Spaces(30) + kAvtWhite + kCallersWord + Spaces(30)},

    {"title of exactly 79 bytes", BulletinFormat::Ascii, ListKind::Nodes, kName60,
     kMailWord + kName60},
    {"title 3 bytes short", BulletinFormat::Ascii, ListKind::Humans, kName60,
     Spaces(1) + kCallersWord + kName60 + Spaces(2)},
    {"one byte over: the odd cut comes off the right", BulletinFormat::Ascii, ListKind::Nodes,
     kName61, kMailWord + "<" + std::string(59, '=')},
    {"cut starts inside the escape sequence", BulletinFormat::Ansi, ListKind::Nodes, kName60,
     ";1m" + kMailWord + "<" + std::string(56, '=')},
    {"cut starts inside the escape sequence", BulletinFormat::Ansi, ListKind::Humans, kName60,
     "[0;1m" + kCallersWord + "<" + std::string(57, '=')},
    {"cut starts inside the attribute code", BulletinFormat::Avatar, ListKind::Nodes, kName60,
     "\x01\x0f"s + kMailWord + "<" + std::string(57, '=')},
    {"middle kept", BulletinFormat::Ascii, ListKind::Nodes, kName70,
     "Mail Calls to " + ("<" + std::string(64, '='))},
    {"colour code cut whole, then the words", BulletinFormat::Ansi, ListKind::Nodes, kName70,
     "st Mail Calls to " + ("<" + std::string(61, '='))},
    {"colour code cut whole, then the words", BulletinFormat::Avatar, ListKind::Nodes, kName70,
     "t Mail Calls to " + ("<" + std::string(62, '='))},
    // The title text is kept to 255 bytes before it is centred.
    {"255-byte name", BulletinFormat::Ascii, ListKind::Nodes, kName255, std::string(79, 'b')},
    {"255-byte name", BulletinFormat::Ansi, ListKind::Nodes, kName255,
     std::string(6, 'a') + std::string(73, 'b')},
    {"255-byte name", BulletinFormat::Avatar, ListKind::Nodes, kName255,
     std::string(3, 'a') + std::string(76, 'b')},
    {"255-byte name", BulletinFormat::Ascii, ListKind::Humans, kName255,
     std::string(76, 'b') + std::string(3, 'c')},

    {"control bytes in the name", BulletinFormat::Ascii, ListKind::Nodes, kControlName,
     Spaces(23) + kMailWord + kControlName + Spaces(24)},
    {"control bytes in the name", BulletinFormat::Ansi, ListKind::Nodes, kControlName,
     Spaces(20) + kAnsiBold + kMailWord + kControlName + Spaces(21)},
    {"control bytes in the name", BulletinFormat::Avatar, ListKind::Humans, kControlName,
     Spaces(23) + kAvtWhite + kCallersWord + kControlName + Spaces(24)},
    {"code page 437 letters", BulletinFormat::Ascii, ListKind::Humans, "Caf\x82 BBS",
     Spaces(27) + "Last Callers to Caf\x82 BBS" + Spaces(28)},
};

// The whole head is compared, not the title alone, so an extra or missing line below it fails too.
TEST(BulletinLayoutTest, WholeHeads) {
  for (const HeadCase& c : kHeadCases) {
    SCOPED_TRACE(std::string(c.label) + ", " + NameOf(c.format) +
                 (c.list == ListKind::Nodes ? ", Nodes" : ", Humans"));
    // Guards the table itself: a miscounted run of spaces stops the test here and is not taken for
    // an error of the layout. ASSERT ends the test at the first such entry.
    ASSERT_EQ(c.title_line.size(), 79u) << "table entry is wrong";
    // The name goes in as a view with its length, so the NUL inside kControlName does not end it.
    EXPECT_EQ(HeadLines(c.format, c.list, ShortText(std::string_view(c.bbs_name))),
              c.title_line + kCrLf + by_hand::HeadAfterTitle(HandMadeFormatOf(c.format), IsNodesList(c.list)));
  }
}

// --check names the length up to which every title shows the board's name whole: by
// hand, 79 less the ANSI title's 6 bytes of colour and "Last Mail Calls to ".
TEST(BulletinLayoutTest, EveryTitleShowsANameWholeUpToTheLongestWholeBoardName) {
  // The ANSI Nodes title sets the limit, having the longest colour code and the longer words: 6 +
  // 19 + 54 = 79.
  const std::size_t longest = LongestWholeBoardName();
  EXPECT_EQ(longest, 79u - 6u - 19u);
  // Set by any title that cuts the longer name. It cannot be asked of each title: with 55 bytes
  // the ANSI Nodes title is 80 and is cut, but the ANSI Humans one is 6 + 16 + 55 = 77 and still
  // fits.
  bool one_cut = false;
  for (const BulletinFormat format : kBulletinFormats) {
    for (const ListKind list : {ListKind::Nodes, ListKind::Humans}) {
      SCOPED_TRACE(std::string(NameOf(format)) + (list == ListKind::Nodes ? ", Nodes" : ", Humans"));
      const std::string whole(longest, 'n');
      const std::string head = HeadLines(format, list, ShortText(std::string_view(whole)));
      // The search stops at the first line break, so the name has to be in the title and not
      // somewhere else in the head.
      EXPECT_NE(head.substr(0, head.find(kCrLf)).find(whole), std::string::npos);
      const std::string longer(longest + 1, 'n');
      const std::string longer_head = HeadLines(format, list, ShortText(std::string_view(longer)));
      // A cut of one byte comes off the right, which leaves 54 of the 55 letters, so the longer
      // name is no longer found.
      if (longer_head.substr(0, longer_head.find(kCrLf)).find(longer) == std::string::npos) one_cut = true;
    }
  }
  // Without this, a limit set too low would pass the checks in the loop, since shorter names fit
  // as well.
  EXPECT_TRUE(one_cut) << "a name one longer is whole in every title";
}

// ---------------------------------------------------------------------------------------
// Feet

TEST(BulletinLayoutTest, WholeFeet) {
  // The reset stands on a line of its own after the rule, so the colour ends with the bulletin.
  EXPECT_EQ(FootLines(BulletinFormat::Ansi),
            kAnsiBold + kAnsiGreen + kRule + kCrLf + kAnsiReset + kCrLf);
  // Plain ASCII has no colour to set or end, so the rule is all there is.
  EXPECT_EQ(FootLines(BulletinFormat::Ascii), kRule + kCrLf);
  // Unlike the ANSI foot, the AVATAR foot puts its colour codes on a line of their own before the
  // rule.
  EXPECT_EQ(FootLines(BulletinFormat::Avatar),
            kAvtWhite + kAvtGreen + kCrLf + kRule + kCrLf + kAvtGrey + kCrLf);
}

// ---------------------------------------------------------------------------------------
// Rows

// A call as the log would hold it; the slots get the bytes given, NUL-filled after.
struct Call {
  // The defaults are the worked example, so a case names just the fields it changes. Signed: the
  // bytes FFFFh are shown as -1.
  std::int16_t line = 1;
  std::string name = "John Doe";
  std::string city = "Springfield";
  // Held in hundreds: the row writes the number and then "00", so 288 is shown as 28800 and 0 as
  // 000. Unsigned, unlike the line: FFFFh gives 6553500.
  std::uint16_t baud = 288;
  // Right-aligned in six columns; a longer number keeps its first six characters, the sign
  // included, so -123456 is shown as -12345.
  std::int32_t times = 12;
  // Shown right-aligned in a column of six, with at most five characters of the text: "9:05" gets
  // two spaces before it, and "12:345" loses its last digit.
  std::string logon = "10:05";
  std::string logoff = "10:20";
};

// The slot sizes are the ones the log uses for its texts. A text as long as its slot leaves no
// room for a NUL, which is how the cases "without NUL" are made: 36 bytes of name, 26 of city, 6
// of a time.
CallRecord RecordOf(const Call& call) {
  CallRecord record;
  record.line = call.line;
  record.name = Slot<36>(call.name);
  record.city = Slot<26>(call.city);
  record.baud = call.baud;
  record.times = call.times;
  record.logon = Slot<6>(call.logon);
  record.logoff = Slot<6>(call.logoff);
  return record;
}

// The row the code makes of a call.
std::string RowOf(BulletinFormat format, const Call& call) {
  // RowLine appends, so the string has to start empty for the result to be the row alone.
  std::string out;
  RowLine(format, RecordOf(call), out);
  return out;
}

// Takes the row in three parts because a colour format puts a code before each: before the name,
// before the line number and before the location.
std::string ExpectedRow(BulletinFormat format, const std::string& name, const std::string& from_line,
                        const std::string& location) {
  return by_hand::Row(HandMadeFormatOf(format), name, from_line, location);
}

// Spells the coloured rows out in full, codes included, and does not go through ExpectedRow, so an
// error in the by_hand row helper would show here.
TEST(BulletinLayoutTest, WorkedExampleRow) {
  const Call john;
  const std::string ascii = "John Doe" + Spaces(14) + "1" + Spaces(3) + Spaces(2) + "288" + "00" +
                            " 10:05" + " 10:20" + Spaces(4) + "12" + Spaces(5) + "Springfield" +
                            Spaces(12);
  ASSERT_EQ(ascii.size(), 79u);
  EXPECT_EQ(RowOf(BulletinFormat::Ascii, john), ascii + kCrLf);
  // The name's colour is cyan alone; the code before the line number starts with 0, which resets
  // that cyan before bold is set.
  EXPECT_EQ(RowOf(BulletinFormat::Ansi, john),
            "\x1b[36mJohn Doe" + Spaces(14) + "\x1b[0;1m1   " + "  28800 10:05 10:20    12     " +
                "\x1b[33mSpringfield" + Spaces(12) + kCrLf);
  EXPECT_EQ(RowOf(BulletinFormat::Avatar, john),
            "\x16\x01\x0bJohn Doe" + Spaces(14) + "\x16\x01\x0f" + "1   " +
                "  28800 10:05 10:20    12     " + "\x16\x01\x0eSpringfield" + Spaces(12) + kCrLf);
}

// The line number is followed by three spaces and is not padded to a fixed width, so each further
// digit moves the columns after it by one: the location starts at 57, not 56, and the row is 80
// bytes before its CR LF.
TEST(BulletinLayoutTest, TwoDigitLineShiftsTheRestOfTheRow) {
  const std::string ascii = RowOf(BulletinFormat::Ascii, Call{.line = 12});
  EXPECT_EQ(ascii.size(), 80u + 2u);
  EXPECT_EQ(ascii.substr(22, 5), "12   ");
  EXPECT_EQ(ascii.substr(57, 23), "Springfield" + Spaces(12));
}

// This and kSpringfield have to stand above kRowCases: objects at namespace scope in one file are
// initialised in the order of their definitions, and the table copies both.
const std::string kJohn = "John Doe" + Spaces(14);
const std::string kSpringfield = "Springfield" + Spaces(12);

// The expected texts carry no colour codes, so the same entry is checked in every format.
struct RowCase {
  const char* label;
  Call call;
  std::string name;       // name column
  std::string from_line;  // line, rate, log-on, log-off, times and gap
  std::string location;   // location column
};

// The adjacent literals in from_line are joined by the compiler; each is one column: line and
// three spaces, rate (7), log-on (6), log-off (6), times (6) and gap (5). A name fills 22 bytes
// and a location 23, cut at the right or padded with spaces. Where a text has a NUL inside, the s
// suffix is needed, or the string would end there before the layout code saw it. A hex escape
// before a hex digit is split off into its own literal, or "\x0f" "Bob" would be read as one
// longer escape.
const RowCase kRowCases[] = {
    {"worked example", {}, kJohn, "1   " "  28800" " 10:05" " 10:20" "    12" "     ", kSpringfield},

    {"two-digit line", {.line = 12}, kJohn,
     "12   " "  28800" " 10:05" " 10:20" "    12" "     ", kSpringfield},
    {"line 0", {.line = 0}, kJohn, "0   " "  28800" " 10:05" " 10:20" "    12" "     ", kSpringfield},
    {"line FFFFh is -1", {.line = static_cast<std::int16_t>(0xFFFF)}, kJohn,
     "-1   " "  28800" " 10:05" " 10:20" "    12" "     ", kSpringfield},
    {"lowest line", {.line = std::numeric_limits<std::int16_t>::min()}, kJohn,
     "-32768   " "  28800" " 10:05" " 10:20" "    12" "     ", kSpringfield},

    {"baud 0", {.baud = 0}, kJohn, "1   " "    000" " 10:05" " 10:20" "    12" "     ", kSpringfield},
    {"baud 96", {.baud = 96}, kJohn, "1   " "   9600" " 10:05" " 10:20" "    12" "     ", kSpringfield},
    {"baud 100", {.baud = 100}, kJohn, "1   " "  10000" " 10:05" " 10:20" "    12" "     ",
     kSpringfield},
    {"baud FFFFh is unsigned", {.baud = 0xFFFF}, kJohn,
     "1   " "6553500" " 10:05" " 10:20" "    12" "     ", kSpringfield},

    {"times 0", {.times = 0}, kJohn, "1   " "  28800" " 10:05" " 10:20" "     0" "     ", kSpringfield},
    {"times -1", {.times = -1}, kJohn, "1   " "  28800" " 10:05" " 10:20" "    -1" "     ",
     kSpringfield},
    {"six-digit times fits", {.times = 123456}, kJohn,
     "1   " "  28800" " 10:05" " 10:20" "123456" "     ", kSpringfield},
    {"seven-digit times keeps its first six", {.times = 1234567}, kJohn,
     "1   " "  28800" " 10:05" " 10:20" "123456" "     ", kSpringfield},
    {"negative five-digit times fits", {.times = -12345}, kJohn,
     "1   " "  28800" " 10:05" " 10:20" "-12345" "     ", kSpringfield},
    {"negative six-digit times keeps sign and five", {.times = -123456}, kJohn,
     "1   " "  28800" " 10:05" " 10:20" "-12345" "     ", kSpringfield},
    {"lowest times", {.times = std::numeric_limits<std::int32_t>::min()}, kJohn,
     "1   " "  28800" " 10:05" " 10:20" "-21474" "     ", kSpringfield},

    {"long name cut at the right", {.name = "ABCDEFGHIJKLMNOPQRSTUVWXYZ"}, "ABCDEFGHIJKLMNOPQRSTUV",
     "1   " "  28800" " 10:05" " 10:20" "    12" "     ", kSpringfield},
    {"name of exactly 22", {.name = "ABCDEFGHIJKLMNOPQRSTUV"}, "ABCDEFGHIJKLMNOPQRSTUV",
     "1   " "  28800" " 10:05" " 10:20" "    12" "     ", kSpringfield},
    {"name slot without NUL", {.name = "012345678901234567890123456789ABCDE:"},
     "0123456789012345678901", "1   " "  28800" " 10:05" " 10:20" "    12" "     ", kSpringfield},
    {"empty name", {.name = ""}, Spaces(22),
     "1   " "  28800" " 10:05" " 10:20" "    12" "     ", kSpringfield},
    {"name ends at its NUL", {.name = "Ann\0Zzzzz\x1b"s}, "Ann" + Spaces(19),
     "1   " "  28800" " 10:05" " 10:20" "    12" "     ", kSpringfield},

    {"long location cut at the right", {.city = "abcdefghijklmnopqrstuvwxy"}, kJohn,
     "1   " "  28800" " 10:05" " 10:20" "    12" "     ", "abcdefghijklmnopqrstuvw"},
    {"location slot without NUL", {.city = "abcdefghijklmnopqrstuvwxyz"}, kJohn,
     "1   " "  28800" " 10:05" " 10:20" "    12" "     ", "abcdefghijklmnopqrstuvw"},
    {"location of exactly 23", {.city = "abcdefghijklmnopqrstuvw"}, kJohn,
     "1   " "  28800" " 10:05" " 10:20" "    12" "     ", "abcdefghijklmnopqrstuvw"},
    {"empty location", {.city = ""}, kJohn, "1   " "  28800" " 10:05" " 10:20" "    12" "     ",
     Spaces(23)},

    {"time slots without NUL", {.logon = "12:345", .logoff = "23:59!"}, kJohn,
     "1   " "  28800" " 12:34" " 23:59" "    12" "     ", kSpringfield},
    {"short and empty times", {.logon = "", .logoff = "9:05"}, kJohn,
     "1   " "  28800" "      " "  9:05" "    12" "     ", kSpringfield},

    {"code page 437 letters stay", {.name = "M\x81ller \xCD\xFF", .city = "K\x94ln \x80"}, "M\x81ller \xCD\xFF" + Spaces(13),
     "1   " "  28800" " 10:05" " 10:20" "    12" "     ", "K\x94ln \x80" + Spaces(17)},

    // Texts from the log must not reach a caller's terminal as commands.
    {"escape sequence in the name", {.name = "J\x1b[2JDoe"}, "J?[2JDoe" + Spaces(14),
     "1   " "  28800" " 10:05" " 10:20" "    12" "     ", kSpringfield},
    {"AVATAR command in the name", {.name = "\x16\x01\x0f" "Bob"}, "???Bob" + Spaces(16),
     "1   " "  28800" " 10:05" " 10:20" "    12" "     ", kSpringfield},
    {"line break in the location", {.city = "Rome\r\nItaly"}, kJohn,
     "1   " "  28800" " 10:05" " 10:20" "    12" "     ", "Rome??Italy" + Spaces(12)},
    {"Ctrl-Z and DEL in the times", {.logon = "1\x1a:05", .logoff = "\x7f" "0:20"}, kJohn,
     "1   " "  28800" " 1?:05" " ?0:20" "    12" "     ", kSpringfield},
    {"control bytes in a cut name", {.name = "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c"
                                             "\x0d\x0e\x0f\x10\x11\x12\x13\x14\x15\x16\x17\x18"},
     std::string(22, '?'), "1   " "  28800" " 10:05" " 10:20" "    12" "     ", kSpringfield},
    {"control bytes filling the location", {.city = "\x19\x1a\x1b\x1c\x1d\x1e\x1f\x7f\x19\x1a\x1b"
                                                    "\x1c\x1d\x1e\x1f\x7f\x19\x1a\x1b\x1c\x1d\x1e"
                                                    "\x1f\x7f\x01\x02"},
     kJohn, "1   " "  28800" " 10:05" " 10:20" "    12" "     ", std::string(23, '?')},
};

TEST(BulletinLayoutTest, WholeRows) {
  for (const RowCase& c : kRowCases) {
    // Only the name and the location have a fixed width to check; from_line grows with the line
    // number, up to "-32768".
    ASSERT_EQ(c.name.size(), 22u) << c.label << ": table entry is wrong";
    ASSERT_EQ(c.location.size(), 23u) << c.label << ": table entry is wrong";
    for (BulletinFormat format : kBulletinFormats) {
      // EXPECT inside both loops, so one wrong column is reported for all the cases and formats it
      // touches.
      EXPECT_EQ(RowOf(format, c.call), ExpectedRow(format, c.name, c.from_line, c.location))
          << c.label << ", " << NameOf(format);
    }
  }
}

// Covers every byte value but NUL in all four texts of a record. Bytes below 20h and 7Fh become
// one question mark each, so the columns keep their widths; 80h and above are letters of the code
// page and stay.
TEST(BulletinLayoutTest, EveryControlByteOfTheLogTextsIsShownAsQuestionMark) {
  // NUL ends a text, so it never reaches a row.
  for (int b = 0x01; b <= 0xFF; ++b) {
    // The loop counts in an int because a byte-sized counter could not pass FFh and would never
    // end; the value is narrowed here.
    const char byte = static_cast<char>(b);
    const bool control = b < 0x20 || b == 0x7F;
    const char shown = control ? '?' : byte;
    const Call call{.name = "A"s + byte + "B", .city = "C"s + byte + "D", .logon = "E"s + byte,
                    .logoff = byte + "F"s};
    // The times are two characters long and right-aligned in six columns, hence the four spaces
    // before each. The byte is last in one and first in the other, so both ends of a text are
    // tried.
    const std::string from_line = "1   "s + "  28800" + "    E" + shown + "    " + shown + "F" +
                                  "    12" + "     ";
    for (BulletinFormat format : kBulletinFormats) {
      EXPECT_EQ(RowOf(format, call), ExpectedRow(format, "A"s + shown + "B" + Spaces(19), from_line,
                                               "C"s + shown + "D" + Spaces(20)))
          << "byte " << b << ", " << NameOf(format);
    }
  }
}

// The question marks may replace control bytes of the new row only: the escape byte already in the
// buffer stays, while the one in the name is changed.
TEST(BulletinLayoutTest, RowIsAppendedAfterWhatTheBufferHolds) {
  // The buffer is reused across rows; bytes already in it are not the row's to change.
  std::string out = "\x1b\x01previous\r\n";
  // The escape and "Eve" are separate literals because E is a hex digit and would be read as part
  // of the escape.
  RowLine(BulletinFormat::Ascii, RecordOf(Call{.name = "\x1b" "Eve"}), out);
  EXPECT_EQ(out, "\x1b\x01previous\r\n"s + "?Eve" + Spaces(18) +
                     "1   " "  28800" " 10:05" " 10:20" "    12" "     " + kSpringfield + kCrLf);
}

// A pass places each row where the last one ended, straight into a file's buffer: a row
// writes its own bytes and not one past them, whatever its length.
TEST(BulletinLayoutTest, APlacedRowWritesNothingPastItsEnd) {
  for (const RowCase& c : kRowCases) {
    // The fields are worked out once and placed in each format in turn, so placing a row must not
    // change them. The record is a temporary that ends with this statement, so the row must not
    // need it later.
    const RowFields row(RecordOf(c.call));
    for (BulletinFormat format : kBulletinFormats) {
      char out[kMaxRowSize];
      // Fills the buffer with a byte that occurs in none of the expected rows, so a stray write
      // after the row shows up as a changed '#'.
      std::memset(out, '#', sizeof out);
      const std::size_t size = row.Place(format, out);
      const std::string expected = ExpectedRow(format, c.name, c.from_line, c.location);
      // The returned size decides where the next row would start, so it is used here to take the
      // row out; a size too small or too large fails this comparison.
      EXPECT_EQ(std::string(out, size), expected) << c.label << ", " << NameOf(format);
      // Everything from the row's end to the end of the buffer has to be untouched, padding or a
      // closing NUL included.
      EXPECT_EQ(std::string(out + size, out + sizeof out), std::string(sizeof out - size, '#'))
          << c.label << ", " << NameOf(format);
    }
  }
}

}  // namespace
}  // namespace tarnwick
