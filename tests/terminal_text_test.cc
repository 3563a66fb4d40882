#include "view/terminal_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "view/html_page.h"
#include "view/screen_codes.h"

namespace tarnwick {
namespace {

using std::string_literals::operator""s;

struct ViewCase {
  const char* what;
  Dialect dialect;
  std::string bulletin;
  std::string shown;
};

// Pictures of the control bytes, as UTF-8.
const std::string kArrowLeft = "\xE2\x86\x90";  // 1Bh
const std::string kBullet = "\xE2\x80\xA2";     // 07h
const std::string kRectangle = "\xE2\x96\xAC";  // 16h
const std::string kArrowDown = "\xE2\x86\x93";  // 19h
const std::string kSmile = "\xE2\x98\xBA";      // 01h
const std::string kRule = "\xE2\x95\x90";       // CDh

const ViewCase kCases[] = {
    // Code page 437 text and its line ends.
    {"text and CR LF", Dialect::Ansi, "A\xCD\r\nB", "A" + kRule + "\nB"},
    {"lone LF and lone CR", Dialect::Ansi, "a\nb\rc", "a\nb\rc"},
    {"a tab", Dialect::Ansi, "a\tb", "a\tb"},
    {"unknown controls as pictures", Dialect::Ansi, "\x07\x08\x0c\x16\x19\x1a\x7f"s + '\0',
     kBullet + "\xE2\x97\x98" "\xE2\x99\x80" + kRectangle + kArrowDown + "\xE2\x86\x92" "\xE2\x8C\x82" " "},
    // ANSI sequences a caller's terminal acts on pass; the reset follows the screen.
    {"SGR", Dialect::Ansi, "\x1b[0;1;33mX", "\x1b[0;1;33mX\x1b[0m"},
    {"SGR without parameters", Dialect::Ansi, "\x1b[mX", "\x1b[mX\x1b[0m"},
    {"cursor and erase", Dialect::Ansi, "\x1b[2J\x1b[10;5H\x1b[K\x1b[3A\x1b[2B\x1b[4C\x1b[D\x1b[1;1f\x1b[s\x1b[u",
     "\x1b[2J\x1b[10;5H\x1b[K\x1b[3A\x1b[2B\x1b[4C\x1b[D\x1b[1;1f\x1b[s\x1b[u\x1b[0m"},
    // Anything else that starts with ESC is shown, so it cannot retitle, query or
    // reprogram the terminal.
    {"a window title", Dialect::Ansi, "\x1b]0;owned\x07", kArrowLeft + "]0;owned" + kBullet},
    {"a private mode", Dialect::Ansi, "\x1b[?25l", kArrowLeft + "[?25l"},
    {"a status request", Dialect::Ansi, "\x1b[6n", kArrowLeft + "[6n"},
    {"the scroll-back erase", Dialect::Ansi, "\x1b[3J", kArrowLeft + "[3J"},
    {"save with a parameter", Dialect::Ansi, "\x1b[1s", kArrowLeft + "[1s"},
    {"a lone ESC at the end", Dialect::Ansi, "x\x1b", "x" + kArrowLeft},
    {"an unfinished sequence", Dialect::Ansi, "\x1b[1;3", kArrowLeft + "[1;3"},
    {"32 parameter bytes pass", Dialect::Ansi, "\x1b[" + std::string(32, '1') + "m",
     "\x1b[" + std::string(32, '1') + "m\x1b[0m"},
    {"33 do not", Dialect::Ansi, "\x1b[" + std::string(33, '1') + "m",
     kArrowLeft + "[" + std::string(33, '1') + "m"},
    // AVATAR codes are an ANSI screen's text.
    {"AVATAR codes in an ANSI screen", Dialect::Ansi, "\x16\x01\x0f", kRectangle + kSmile + "\xE2\x98\xBC"},
    // AVATAR level 0: attributes become SGR with foreground, background, bright, blink.
    {"attribute yellow on blue", Dialect::Avatar, "\x16\x01\x1e" "A", "\x1b[0;1;33;44mA\x1b[0m"},
    {"attribute bright red blinking", Dialect::Avatar, "\x16\x01\x8c", "\x1b[0;1;5;31;40m\x1b[0m"},
    {"attribute black on grey", Dialect::Avatar, "\x16\x01\x70", "\x1b[0;30;47m\x1b[0m"},
    {"attribute magenta on cyan", Dialect::Avatar, "\x16\x01\x35", "\x1b[0;35;46m\x1b[0m"},
    {"blink", Dialect::Avatar, "\x16\x02", "\x1b[5m\x1b[0m"},
    {"cursor up, down, left, right", Dialect::Avatar, "\x16\x03\x16\x04\x16\x05\x16\x06",
     "\x1b[A\x1b[B\x1b[D\x1b[C\x1b[0m"},
    {"clear to end of line", Dialect::Avatar, "\x16\x07", "\x1b[K\x1b[0m"},
    {"cursor to row 5 column 10", Dialect::Avatar, "\x16\x08\x05\x0a", "\x1b[5;10H\x1b[0m"},
    {"clear screen", Dialect::Avatar, "x\x0cy", "x\x1b[0;36;40m\x1b[2J\x1b[Hy\x1b[0m"},
    {"repeat", Dialect::Avatar, "\x19\xCD\x05", kRule + kRule + kRule + kRule + kRule},
    {"repeat none", Dialect::Avatar, "a\x19Z"s + '\0' + "b", "ab"},
    {"repeat a control byte as its picture", Dialect::Avatar, "\x19\x07\x02", kBullet + kBullet},
    {"ANSI in an AVATAR screen", Dialect::Avatar, "\x1b[1m", "\x1b[1m\x1b[0m"},
    {"CR LF in an AVATAR screen", Dialect::Avatar, "a\r\nb", "a\nb"},
    // Codes cut short, or of a higher level, are shown.
    {"^V at the end", Dialect::Avatar, "\x16", kRectangle},
    {"^V^A at the end", Dialect::Avatar, "\x16\x01", kRectangle + kSmile},
    {"^V^H one byte short", Dialect::Avatar, "\x16\x08\x05", kRectangle + "\xE2\x97\x98" "\xE2\x99\xA3"},
    {"^V^N, a level 0+ code", Dialect::Avatar, "\x16\x0e", kRectangle + "\xE2\x99\xAB"},
    {"^Y one byte short", Dialect::Avatar, "\x19" "A", kArrowDown + "A"},
};

TEST(TerminalTextTest, EachKindOfCodeShowsAsACallersTerminalShowsIt) {
  for (const ViewCase& c : kCases) {
    EXPECT_EQ(TerminalTextOf(c.bulletin, c.dialect), c.shown) << c.what;
  }
}

TEST(TerminalTextTest, DialectComesFromTheName) {
  EXPECT_EQ(DialectOf("lasthum.avt"), Dialect::Avatar);
  EXPECT_EQ(DialectOf("/srv/bbs/txt/LASTNOD.AVT"), Dialect::Avatar);
  EXPECT_EQ(DialectOf("Lastnod.Avt"), Dialect::Avatar);
  EXPECT_EQ(DialectOf("lasthum.ans"), Dialect::Ansi);
  EXPECT_EQ(DialectOf("lasthum.asc"), Dialect::Ansi);
  EXPECT_EQ(DialectOf("avt"), Dialect::Ansi);
  EXPECT_EQ(DialectOf("lasthum.avt.old"), Dialect::Ansi);
}

// The pieces a screen decodes to, for what the terminal bytes cannot tell apart.
TEST(TerminalTextTest, LineEndsAreOnePieceWhateverTheirBytes) {
  using Kind = ScreenPiece::Kind;
  const auto kinds = [](std::string_view bytes) {
    std::vector<Kind> out;
    for (const ScreenPiece& piece : DecodeScreen(bytes, Dialect::Ansi)) out.push_back(piece.kind);
    return out;
  };
  EXPECT_EQ(kinds("\r\n"), (std::vector<Kind>{Kind::LineEnd}));
  EXPECT_EQ(kinds("\n\r"), (std::vector<Kind>{Kind::LineEnd, Kind::Return}));
  EXPECT_EQ(kinds("\r\r\n"), (std::vector<Kind>{Kind::Return, Kind::LineEnd}));
}

// A screen read in two parts, cut anywhere, gives the pieces of the whole screen: a code
// cut by the end of the first part waits for the rest, and no more than such a code.
TEST(TerminalTextTest, DecodingInPartsGivesThePiecesOfTheWhole) {
  const std::string screens[] = {
      "a\r\nb\rc",
      "\x1b[1;33mX\x1b[" + std::string(32, '1') + "mY\x1b[" + std::string(33, '2') + "m",
      "\x16\x01\x1e" "A\x16\x08\x02\x05" "B\x19\xCD\x07" "C\x16\x02\x0c",
      "\x16\x01",
      "x\x1b",
  };
  for (const std::string& screen : screens) {
    for (const Dialect dialect : {Dialect::Ansi, Dialect::Avatar}) {
      const std::vector<ScreenPiece> whole = DecodeScreen(screen, dialect);
      for (std::size_t cut = 0; cut <= screen.size(); ++cut) {
        std::vector<ScreenPiece> pieces;
        const ScreenPieceSink sink = [&pieces](const ScreenPiece& piece) { pieces.push_back(piece); };
        const std::size_t taken = DecodeScreenPart(screen.substr(0, cut), dialect, false, sink);
        EXPECT_LE(cut - taken, kLongestOpenCode);
        EXPECT_EQ(DecodeScreenPart(std::string_view(screen).substr(taken), dialect, true, sink), screen.size() - taken);
        EXPECT_EQ(pieces, whole) << testing::PrintToString(screen) << " cut at " << cut;
      }
    }
  }
}

// Screens made of the bytes that matter most (ESC, "[", digits, ";", finals, the AVATAR
// codes, controls, high bytes) in every order a fixed seed gives.
std::vector<std::string> ShuffledScreens() {
  static const std::string kAlphabet = "\x1b\x1b\x1b[[[;;0123456789mHJKsuABCDfn?]lhP\\\x07\x08\x0c\x0d\x0a"
                                      "\x16\x16\x01\x02\x03\x08\x19\x00\x7f\x9b\xcd\xff" "a"s;
  std::mt19937 random(20261222);
  std::uniform_int_distribution<std::size_t> pick(0, kAlphabet.size() - 1);
  std::uniform_int_distribution<int> length(1, 64);
  std::vector<std::string> screens;
  for (int i = 0; i < 20000; ++i) {
    std::string screen;
    for (int n = length(random); n > 0; --n) screen += kAlphabet[pick(random)];
    screens.push_back(screen);
  }
  return screens;
}

// The length of an accepted sequence at the start of `rest`, or 0.
std::size_t SequenceLength(std::string_view rest) {
  if (rest.size() < 3 || rest[1] != '[') return 0;
  std::size_t end = 2;
  while (end < rest.size() && ((rest[end] >= '0' && rest[end] <= '9') || rest[end] == ';')) ++end;
  if (end == rest.size()) return 0;
  return std::string_view("mABCDEFGHfJKsu").find(rest[end]) == std::string_view::npos ? 0 : end + 1;
}

// Whatever a bulletin holds, the terminal gets UTF-8 text, line ends, tabs and colour,
// cursor and erase sequences: never another control byte, C1 control or sequence.
TEST(TerminalTextTest, NoScreenSendsTheTerminalAnyOtherControl) {
  for (const Dialect dialect : {Dialect::Ansi, Dialect::Avatar}) {
    for (const std::string& screen : ShuffledScreens()) {
      const std::string shown = TerminalTextOf(screen, dialect);
      for (std::size_t i = 0; i < shown.size(); ++i) {
        const auto byte = static_cast<unsigned char>(shown[i]);
        if (byte == 0x1b) {
          const std::size_t length = SequenceLength(std::string_view(shown).substr(i));
          ASSERT_NE(length, 0u) << testing::PrintToString(screen);
          i += length - 1;
          continue;
        }
        ASSERT_TRUE(byte >= 0x20 || byte == '\n' || byte == '\r' || byte == '\t')
            << testing::PrintToString(screen);
        ASSERT_NE(byte, 0x7f) << testing::PrintToString(screen);
        if (byte == 0xc2 && i + 1 < shown.size()) {
          ASSERT_GE(static_cast<unsigned char>(shown[i + 1]), 0xa0) << testing::PrintToString(screen);
        }
      }
    }
  }
}

// And the page gets only its own elements, and no control byte but the line end.
TEST(HtmlScreenSafetyTest, NoScreenPutsMarkupOrControlsInThePage) {
  for (const Dialect dialect : {Dialect::Ansi, Dialect::Avatar}) {
    for (const std::string& screen : ShuffledScreens()) {
      const std::string pre = HtmlScreenOf(screen, dialect);
      for (std::size_t i = 0; i < pre.size(); ++i) {
        const auto byte = static_cast<unsigned char>(pre[i]);
        ASSERT_TRUE(byte >= 0x20 || byte == '\n') << testing::PrintToString(screen);
        ASSERT_NE(byte, 0x7f);
        if (byte != '<') continue;
        const std::string_view rest = std::string_view(pre).substr(i);
        const bool own = rest.starts_with("<pre>") || rest.starts_with("</pre>") ||
                         rest.starts_with("</span>") || rest.starts_with("<span class=\"f");
        ASSERT_TRUE(own) << testing::PrintToString(screen);
      }
    }
  }
}

}  // namespace
}  // namespace tarnwick
