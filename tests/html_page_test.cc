/*
 * Compares the HTML drawn from bulletins of ANSI or AVATAR codes with the exact text expected. A
 * table pairs raw bytes with the rows they should leave on the screen, and one loop sends each
 * pair through HtmlScreenOf; separate tests cover an empty drawing and oversized cursor moves. The
 * page tests join a head, finished screens and the closing text in that order. The comparisons are
 * of literal strings, so a change of class name, colour or line end in the output has to be made
 * here as well.
 */
#include "view/html_page.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {
namespace {

// One bulletin and its drawing. The strings are built from literals, which end at the first zero
// byte, so a bulletin holding one would need an explicit length.
struct PreCase {
  const char* what;
  Dialect dialect;
  std::string bulletin;
  // Each row ends in a newline, the last included. Unwritten cells after the last glyph and rows
  // below the last drawn one are left out.
  std::string rows;  // the <pre> element's lines
};

// Repeats a whole string, which the std::string fill constructor can't do; zero or fewer times
// gives an empty string.
std::string Repeated(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// Thirty lines "L", the cursor then sent home: home is the top of the screen as it has
// scrolled (row 7 of the page), not the top of the page.
std::string ThirtyLinesThenHome() {
  std::string rows;
  // Thirty line ends leave the cursor on row 31, and a 25-row screen ending there starts at 31 -
  // 25 + 1 = 7. Row 31 itself stays empty, so it isn't in the result.
  for (int row = 1; row <= 30; ++row) rows += row == 7 ? "X\n" : "L\n";
  return rows;
}

// A literal is split where a hex digit follows a hex escape, as in "\x1e" "A", or the escape would
// take in the A. ANSI and PC colours swap their red and blue bits, so 31 gives f4 and 34 gives f1,
// while the AVATAR byte 1e is already in PC order: background 1, foreground 14. Erasing includes
// the cursor's cell: after "abcdef" and three steps back the cursor is on column 4, and erasing to
// the start blanks columns 1 to 4. A coloured erase from column 2 leaves 79 cells that must be
// written out, where a plain one leaves none.
const PreCase kCases[] = {
    {"text and line ends", Dialect::Ansi, "AB\r\nC\nD", "AB\nC\nD\n"},
    {"an empty line", Dialect::Ansi, "A\r\n\r\nB", "A\n\nB\n"},
    {"markup characters", Dialect::Ansi, "<a href=\"x\">&amp;", "&lt;a href=\"x\"&gt;&amp;amp;\n"},
    {"the double rule", Dialect::Ansi, "\xCD\xCD", "\xE2\x95\x90\xE2\x95\x90\n"},
    {"a control byte as its picture", Dialect::Ansi, "a\x07", "a\xE2\x80\xA2\n"},
    {"bold is bright", Dialect::Ansi, "\x1b[1;33mY\x1b[0mN", "<span class=\"f14\">Y</span>N\n"},
    {"ANSI order to PC order", Dialect::Ansi, "\x1b[31mr\x1b[34mb\x1b[36mc",
     "<span class=\"f4\">r</span><span class=\"f1\">b</span><span class=\"f3\">c</span>\n"},
    {"background and blink", Dialect::Ansi, "\x1b[5;37;44mZ", "<span class=\"f7 b1 k\">Z</span>\n"},
    {"bold and blink off", Dialect::Ansi, "\x1b[1;5;32mA\x1b[22;25mB",
     "<span class=\"f10 k\">A</span><span class=\"f2\">B</span>\n"},
    {"default colours back", Dialect::Ansi, "\x1b[32;41mA\x1b[39;49mB", "<span class=\"f2 b4\">A</span>B\n"},
    {"reverse", Dialect::Ansi, "\x1b[7mR\x1b[27mS", "<span class=\"f0 b7\">R</span>S\n"},
    {"one run per colour", Dialect::Ansi, "\x1b[36mab\x1b[36mcd", "<span class=\"f3\">abcd</span>\n"},
    {"AVATAR attribute", Dialect::Avatar, "\x16\x01\x1e" "A", "<span class=\"f14 b1\">A</span>\n"},
    {"AVATAR blink", Dialect::Avatar, "\x16\x01\x0a\x16\x02" "B", "<span class=\"f10 k\">B</span>\n"},
    {"AVATAR clear screen is cyan", Dialect::Avatar, "old\r\nrows\x0cnew", "<span class=\"f3\">new</span>\n"},
    {"AVATAR repeat", Dialect::Avatar, "\x19-\x03|", "---|\n"},
    {"AVATAR cursor", Dialect::Avatar, "abc\x16\x05\x16\x05Z\x16\x08\x02\x02Q", "aZc\n Q\n"},
    {"AVATAR clear to end of line", Dialect::Avatar, "abcdef\x16\x05\x16\x05\x16\x05\x16\x07", "abc\n"},
    // 80 columns, and the wrap waits for the next glyph: a full row and its line end
    // are one line, not two.
    {"a full row then its line end", Dialect::Ansi, std::string(80, 'x') + "\r\ny",
     std::string(80, 'x') + "\ny\n"},
    {"the 81st glyph wraps", Dialect::Ansi, std::string(81, 'x'), std::string(80, 'x') + "\nx\n"},
    {"a tab", Dialect::Ansi, "a\tb", "a       b\n"},
    {"cursor back", Dialect::Ansi, "abc\x1b[2DZ", "aZc\n"},
    {"cursor to", Dialect::Ansi, "\x1b[3;5HQ", "\n\n    Q\n"},
    {"cursor home", Dialect::Ansi, "ab\r\ncd\x1b[HX", "Xb\ncd\n"},
    {"cursor up stops at the top", Dialect::Ansi, "a\r\nb\x1b[9AX", "aX\nb\n"},
    {"cursor right stops at the edge", Dialect::Ansi, "\x1b[200CR", std::string(79, ' ') + "R\n"},
    {"column", Dialect::Ansi, "abcdef\x1b[3GZ", "abZdef\n"},
    {"save and restore", Dialect::Ansi, "ab\x1b[s\r\ncd\x1b[uX", "abX\ncd\n"},
    {"erase to the end of the row", Dialect::Ansi, "abcdef\x1b[3D\x1b[K", "abc\n"},
    {"erase to the start of the row", Dialect::Ansi, "abcdef\x1b[3D\x1b[1K", "    ef\n"},
    {"erase the row", Dialect::Ansi, "abc\x1b[2Kd", "   d\n"},
    {"a coloured erase fills the row", Dialect::Ansi, "ab\x1b[44m\x1b[1D\x1b[K",
     "a<span class=\"f7 b1\">" + std::string(79, ' ') + "</span>\n"},
    {"clear screen", Dialect::Ansi, "old\r\nrows\x1b[2Jnew", "new\n"},
    {"erase below", Dialect::Ansi, "ab\r\ncd\r\nef\x1b[2;2H\x1b[J", "ab\nc\n"},
    {"erase above", Dialect::Ansi, "ab\r\ncd\r\nef\x1b[2;1H\x1b[1J", "\n d\nef\n"},
    {"scrolled screen", Dialect::Ansi, Repeated("L\r\n", 30) + "\x1b[HX", ThirtyLinesThenHome()},
};

TEST(HtmlScreenTest, EachKindOfCodeDrawsItsCells) {
  for (const PreCase& c : kCases) {
    // EXPECT_EQ lets the loop go on after a failure, and the case's name tells which entry
    // differed.
    EXPECT_EQ(HtmlScreenOf(c.bulletin, c.dialect), "<pre>\n" + c.rows + "</pre>\n") << c.what;
  }
}

TEST(HtmlScreenTest, NothingDrawnIsAnEmptyElement) {
  EXPECT_EQ(HtmlScreenOf("", Dialect::Ansi), "<pre>\n</pre>\n");
  // A colour reset and a line end move the cursor or change state but put no glyph in a cell, so
  // no blank row appears.
  EXPECT_EQ(HtmlScreenOf("\x1b[0m\r\n", Dialect::Ansi), "<pre>\n</pre>\n");
}

// Cursor moves that ask for far more than a screen stay within it, so that a small
// file cannot make a page of millions of rows.
TEST(HtmlScreenTest, CursorMovesStayOnTheScreen) {
  // Both moves stop at the last cell: 24 line ends lead to row 25, and 79 spaces put the X in
  // column 80.
  EXPECT_EQ(HtmlScreenOf("\x1b[99999999B" "\x1b[99999999;99999999HX", Dialect::Ansi),
            "<pre>\n" + std::string(24, '\n') + std::string(79, ' ') + "X\n</pre>\n");
}

// A page as the viewer writes it, in its parts.
std::string HtmlPage(std::string_view title, const std::vector<std::string>& screens) {
  std::string page;
  AppendPageHead(page, title);
  // Screens are added as they stand, so each must already be a complete, escaped element; the
  // title is passed raw and AppendPageHead escapes it.
  for (const std::string& screen : screens) page += screen;
  page += kPageEnd;
  return page;
}

TEST(HtmlPageTest, PageIsSelfContainedWithThePcColours) {
  const std::string page = HtmlPage("lasthum.ans, <b>&", {"<pre>\nA\n</pre>\n", "<pre>\nB\n</pre>\n"});
  // The colours of the pre rule equal f7 and b0, which is why cells in the default colours need no
  // span in the table above.
  const std::string expected =
      "<!DOCTYPE html>\n"
      "<html lang=\"en\">\n"
      "<head>\n"
      "<meta charset=\"utf-8\">\n"
      "<title>lasthum.ans, &lt;b&gt;&amp;</title>\n"
      "<style>\n"
      "body{margin:0;padding:8px;background:#000000}\n"
      "pre{margin:0 0 16px;font-family:\"DejaVu Sans Mono\",monospace;font-size:16px;"
      "line-height:1.2;color:#aaaaaa;background:#000000}\n"
      ".f0{color:#000000}\n"
      ".f1{color:#0000aa}\n"
      ".f2{color:#00aa00}\n"
      ".f3{color:#00aaaa}\n"
      ".f4{color:#aa0000}\n"
      ".f5{color:#aa00aa}\n"
      ".f6{color:#aa5500}\n"
      ".f7{color:#aaaaaa}\n"
      ".f8{color:#555555}\n"
      ".f9{color:#5555ff}\n"
      ".f10{color:#55ff55}\n"
      ".f11{color:#55ffff}\n"
      ".f12{color:#ff5555}\n"
      ".f13{color:#ff55ff}\n"
      ".f14{color:#ffff55}\n"
      ".f15{color:#ffffff}\n"
      ".b0{background:#000000}\n"
      ".b1{background:#0000aa}\n"
      ".b2{background:#00aa00}\n"
      ".b3{background:#00aaaa}\n"
      ".b4{background:#aa0000}\n"
      ".b5{background:#aa00aa}\n"
      ".b6{background:#aa5500}\n"
      ".b7{background:#aaaaaa}\n"
      ".k{animation:k 1s step-end infinite}\n"
      "@keyframes k{50%{color:transparent}}\n"
      "</style>\n"
      "</head>\n"
      "<body>\n"
      "<pre>\nA\n</pre>\n"
      "<pre>\nB\n</pre>\n"
      "</body>\n"
      "</html>\n";
  EXPECT_EQ(page, expected);
}

TEST(HtmlPageTest, ControlBytesInTheTitleAreReplaced) {
  // ESC and BEL each become one question mark and the printable bytes between them stay, unlike in
  // a screen, where BEL is drawn as a bullet.
  const std::string page = HtmlPage("a\x1b]0;x\x07" "b", {});
  EXPECT_NE(page.find("<title>a?]0;x?b</title>"), std::string::npos);
}

}  // namespace
}  // namespace tarnwick
