/*
 * Turns the bytes of a screen into HTML text, appended to a string that the caller owns. The bytes
 * are decoded into pieces, the pieces are drawn on a grid, and each row the grid gives up comes
 * back here to be written as one line. Rows name their colours by class only, so they depend on
 * the style rules that the page head writes from the same palette.
 */
#include "view/html_page.h"

#include <algorithm>
#include <array>

#include "base/code_page_437.h"
#include "base/utf8.h"

namespace tarnwick {

namespace {

// Indexed by PC colour: bit 0 is blue, bit 1 green, bit 2 red and bit 3 bright, so 4 is red and 12
// bright red. Backgrounds use the first eight only.
constexpr const char* kPalette[16] = {
    "#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa", "#aa5500", "#aaaaaa",
    "#555555", "#5555ff", "#55ff55", "#55ffff", "#ff5555", "#ff55ff", "#ffff55", "#ffffff",
};

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Each code page 437 byte as the page shows it, escaped once for all cells.
struct EscapedGlyph {
  std::array<char, 5> bytes;  // "&amp;" is the longest
  std::size_t size;
};

// Built on the first call and shared from then on; a static local is initialised once even when
// threads race for it.
const std::array<EscapedGlyph, 256>& EscapedGlyphs() {
  static const std::array<EscapedGlyph, 256> glyphs = [] {
    std::array<EscapedGlyph, 256> table{};
    for (std::size_t byte = 0; byte < table.size(); ++byte) {
      std::string escaped;
      AppendHtmlText(escaped, Cp437Glyph(static_cast<unsigned char>(byte)));
      escaped.copy(table[byte].bytes.data(), table[byte].bytes.size());
      // The size is that of the string, not of what copy could fit, so the five bytes must hold
      // the longest escaped glyph.
      table[byte].size = escaped.size();
    }
    return table;
  }();
  return glyphs;
}

// The most bytes of one row: every cell a run of its own, in the longest classes.
constexpr std::size_t kMostRowBytes =
    ScreenGrid::kColumns * (sizeof "<span class=\"f15 b7 k\">" - 1 + 5 + sizeof "</span>" - 1) + 1;

bool SameColors(const ScreenCell& a, const ScreenCell& b) {
  return a.foreground == b.foreground && a.background == b.background && a.blink == b.blink;
}

}  // namespace

void AppendHtmlText(std::string& out, std::string_view text) {
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c; break;
    }
  }
}

void AppendPageHead(std::string& out, std::string_view title) {
  out +=
      "<!DOCTYPE html>\n"
      "<html lang=\"en\">\n"
      "<head>\n"
      "<meta charset=\"utf-8\">\n"
      "<title>";
  std::string text;
  while (!title.empty()) {
    const Utf8Character character = DecodeUtf8(title);
    // Length 0 marks a byte that starts no valid character; dropping just that one lets decoding
    // resume at the next byte.
    if (character.length == 0) {
      text += kReplacement;
      title.remove_prefix(1);
      continue;
    }
    if (IsPrintable(character.code_point)) {
      text += title.substr(0, character.length);
    } else {
      text += '?';
    }
    title.remove_prefix(character.length);
  }
  AppendHtmlText(out, text);
  out +=
      "</title>\n"
      "<style>\n"
      "body{margin:0;padding:8px;background:#000000}\n"
      "pre{margin:0 0 16px;font-family:\"DejaVu Sans Mono\",monospace;font-size:16px;"
      "line-height:1.2;color:#aaaaaa;background:#000000}\n";
  for (int color = 0; color < 16; ++color) {
    out += ".f" + std::to_string(color) + "{color:" + kPalette[color] + "}\n";
  }
  for (int color = 0; color < 8; ++color) {
    out += ".b" + std::to_string(color) + "{background:" + kPalette[color] + "}\n";
  }
  out +=
      ".k{animation:k 1s step-end infinite}\n"
      "@keyframes k{50%{color:transparent}}\n"
      "</style>\n"
      "</head>\n"
      "<body>\n";
}

// Takes at most ScreenGrid::kColumns cells, with foregrounds 0 to 15 and backgrounds 0 to 7.
// Writes into the line buffer are unchecked and its size rests on these ranges: 23 bytes for the
// longest opening tag, 5 for a glyph and 7 for the closing tag make 35 a cell, plus the newline.
void AppendHtmlRow(std::string& out, std::span<const ScreenCell> cells) {
  const std::array<EscapedGlyph, 256>& glyphs = EscapedGlyphs();
  // Built in place, as this is where a large page spends its time.
  std::array<char, kMostRowBytes> line;
  char* end_of_line = line.data();
  const auto put = [&end_of_line](std::string_view text) {
    end_of_line = std::copy(text.begin(), text.end(), end_of_line);
  };
  std::size_t start = 0;
  while (start < cells.size()) {
    const ScreenCell& first = cells[start];
    std::size_t end = start;
    while (end < cells.size() && SameColors(cells[end], first)) ++end;
    // Cells in the default colours get no tag and show in those of the page's pre style, so the
    // two must agree.
    const bool plain = SameColors(first, ScreenCell{});
    if (!plain) {
      put("<span class=\"f");
      // Colour 12 is written as "1" and then "2".
      if (first.foreground >= 10) put("1");
      *end_of_line++ = static_cast<char>('0' + first.foreground % 10);
      if (first.background != 0) {
        put(" b");
        *end_of_line++ = static_cast<char>('0' + first.background);
      }
      if (first.blink) put(" k");
      put("\">");
    }
    for (std::size_t i = start; i < end; ++i) {
      const EscapedGlyph& glyph = glyphs[cells[i].byte];
      end_of_line = std::copy_n(glyph.bytes.data(), glyph.size, end_of_line);
    }
    if (!plain) put("</span>");
    start = end;
  }
  *end_of_line++ = '\n';
  out.append(line.data(), static_cast<std::size_t>(end_of_line - line.data()));
}

std::string HtmlScreenOf(std::string_view bytes, Dialect dialect) {
  std::string out(kScreenStart);
  ScreenGrid grid([&out](std::span<const ScreenCell> cells) { AppendHtmlRow(out, cells); });
  DecodeScreen(bytes, dialect, [&grid](const ScreenPiece& piece) { grid.Add(piece); });
  // Rows still on the grid come out only here, so this has to precede the closing tag.
  grid.Finish();
  out += kScreenEnd;
  return out;
}

}  // namespace tarnwick
