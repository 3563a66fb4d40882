#include "view/html_page.h"

#include <algorithm>

#include "view/code_page_437.h"

namespace tarnwick {

namespace {

constexpr std::size_t kColumns = 80;
constexpr std::size_t kRows = 25;
// A parameter larger than any screen moves no further than the screen's edge.
constexpr int kLargestParameter = 9999;

// SGR 30-37 and 40-47 number colours in ANSI order (red = 1, blue = 4); the PC's order
// (blue = 1, red = 4) names the CSS classes.
constexpr std::uint8_t kPcColorOfAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr const char* kPalette[16] = {
    "#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa", "#aa5500", "#aaaaaa",
    "#555555", "#5555ff", "#55ff55", "#55ffff", "#ff5555", "#ff55ff", "#ffff55", "#ffffff",
};

std::vector<int> ParametersOf(std::string_view sequence) {
  // ESC [ parameters final; the decoder let only digits and ";" through.
  std::vector<int> parameters(1, 0);
  for (const char c : sequence.substr(2, sequence.size() - 3)) {
    if (c == ';') {
      parameters.push_back(0);
    } else {
      parameters.back() = std::min(kLargestParameter, parameters.back() * 10 + (c - '0'));
    }
  }
  return parameters;
}

void AppendEscaped(std::string& out, std::string_view glyph) {
  if (glyph == "<") {
    out += "&lt;";
  } else if (glyph == ">") {
    out += "&gt;";
  } else if (glyph == "&") {
    out += "&amp;";
  } else {
    out += glyph;
  }
}

}  // namespace

HtmlScreen::Cell HtmlScreen::Blank() const {
  Cell cell;
  cell.background = reverse_ ? foreground_ : background_;
  return cell;
}

void HtmlScreen::Down() {
  if (row_ == top_ + kRows - 1) ++top_;
  ++row_;
}

void HtmlScreen::Put(unsigned char byte) {
  if (column_ >= kColumns) {
    column_ = 0;
    Down();
  }
  if (rows_.size() <= row_) rows_.resize(row_ + 1);
  std::vector<Cell>& row = rows_[row_];
  if (row.size() <= column_) row.resize(column_ + 1);
  Cell& cell = row[column_];
  cell.byte = byte;
  const std::uint8_t bright = bright_ ? 8 : 0;
  cell.foreground = static_cast<std::uint8_t>((reverse_ ? background_ : foreground_) | bright);
  cell.background = reverse_ ? foreground_ : background_;
  cell.blink = blink_;
  ++column_;
}

void HtmlScreen::Add(const ScreenPiece& piece) {
  switch (piece.kind) {
    case ScreenPiece::Kind::Glyph: Put(piece.byte); return;
    case ScreenPiece::Kind::LineEnd:
      column_ = 0;
      Down();
      return;
    case ScreenPiece::Kind::Return: column_ = 0; return;
    case ScreenPiece::Kind::Tab: column_ = std::min(kColumns - 1, (column_ / 8 + 1) * 8); return;
    case ScreenPiece::Kind::Sequence: Act(piece.sequence); return;
  }
}

void HtmlScreen::Select(const std::vector<int>& parameters) {
  for (const int p : parameters) {
    if (p == 0) {
      foreground_ = 7;
      background_ = 0;
      bright_ = blink_ = reverse_ = false;
    } else if (p == 1) {
      bright_ = true;
    } else if (p == 22) {
      bright_ = false;
    } else if (p == 5) {
      blink_ = true;
    } else if (p == 25) {
      blink_ = false;
    } else if (p == 7) {
      reverse_ = true;
    } else if (p == 27) {
      reverse_ = false;
    } else if (p >= 30 && p <= 37) {
      foreground_ = kPcColorOfAnsi[p - 30];
    } else if (p == 39) {
      foreground_ = 7;
    } else if (p >= 40 && p <= 47) {
      background_ = kPcColorOfAnsi[p - 40];
    } else if (p == 49) {
      background_ = 0;
    }
  }
}

void HtmlScreen::EraseInRow(int mode) {
  if (rows_.size() <= row_) rows_.resize(row_ + 1);
  std::vector<Cell>& row = rows_[row_];
  const Cell blank = Blank();
  const std::size_t column = std::min(column_, kColumns - 1);
  if (mode == 1) {
    if (row.size() <= column) row.resize(column + 1);
    std::fill(row.begin(), row.begin() + static_cast<std::ptrdiff_t>(column) + 1, blank);
    return;
  }
  const std::size_t from = mode == 2 ? 0 : column;
  // On black an erased tail is no different from an empty one.
  if (blank == Cell{}) {
    if (row.size() > from) row.resize(from);
    return;
  }
  row.resize(kColumns);
  std::fill(row.begin() + static_cast<std::ptrdiff_t>(from), row.end(), blank);
}

void HtmlScreen::Act(std::string_view sequence) {
  const std::vector<int> parameters = ParametersOf(sequence);
  const auto count = static_cast<std::size_t>(std::max(1, parameters[0]));
  const auto at_most = [](std::size_t value, std::size_t limit) { return std::min(value, limit); };
  const std::size_t bottom = top_ + kRows - 1;
  switch (sequence.back()) {
    case 'm': Select(parameters); return;
    case 'A': row_ = row_ - at_most(count, row_ - top_); break;
    case 'B': row_ = at_most(row_ + count, bottom); break;
    case 'C': column_ = at_most(std::min(column_, kColumns - 1) + count, kColumns - 1); return;
    case 'D': {
      const std::size_t column = std::min(column_, kColumns - 1);
      column_ = column - at_most(count, column);
      return;
    }
    case 'E': row_ = at_most(row_ + count, bottom); column_ = 0; return;
    case 'F': row_ = row_ - at_most(count, row_ - top_); column_ = 0; return;
    case 'G': column_ = at_most(count, kColumns) - 1; return;
    case 'H': case 'f': {
      const auto column = static_cast<std::size_t>(std::max(1, parameters.size() > 1 ? parameters[1] : 1));
      row_ = top_ + at_most(count, kRows) - 1;
      column_ = at_most(column, kColumns) - 1;
      return;
    }
    case 'K': EraseInRow(parameters[0]); return;
    case 'J':
      if (parameters[0] == 2) {
        // A caller's terminal homes the cursor as it clears.
        rows_.resize(std::min(rows_.size(), top_));
        row_ = top_;
        column_ = 0;
      } else if (parameters[0] == 1) {
        for (std::size_t r = top_; r < row_ && r < rows_.size(); ++r) rows_[r].clear();
        EraseInRow(1);
      } else {
        EraseInRow(0);
        rows_.resize(std::min(rows_.size(), row_ + 1));
      }
      return;
    case 's':
      saved_row_ = row_ - top_;
      saved_column_ = column_;
      return;
    case 'u':
      row_ = top_ + saved_row_;
      column_ = saved_column_;
      return;
    default: return;
  }
  // A move up or down leaves a full row's pending wrap behind.
  column_ = std::min(column_, kColumns - 1);
}

std::string HtmlScreen::Pre() const {
  std::string out = "<pre>\n";
  for (const std::vector<Cell>& row : rows_) {
    std::size_t start = 0;
    while (start < row.size()) {
      std::size_t end = start;
      const Cell& first = row[start];
      const auto same_colors = [&first](const Cell& cell) {
        return cell.foreground == first.foreground && cell.background == first.background &&
               cell.blink == first.blink;
      };
      while (end < row.size() && same_colors(row[end])) ++end;
      const bool plain = first.foreground == 7 && first.background == 0 && !first.blink;
      if (!plain) {
        out += "<span class=\"f" + std::to_string(first.foreground);
        if (first.background != 0) out += " b" + std::to_string(first.background);
        if (first.blink) out += " k";
        out += "\">";
      }
      for (std::size_t i = start; i < end; ++i) AppendEscaped(out, Cp437Glyph(row[i].byte));
      if (!plain) out += "</span>";
      start = end;
    }
    out += '\n';
  }
  out += "</pre>\n";
  return out;
}

std::string HtmlPage(std::string_view title, const std::vector<std::string>& screens) {
  std::string page =
      "<!DOCTYPE html>\n"
      "<html lang=\"en\">\n"
      "<head>\n"
      "<meta charset=\"utf-8\">\n"
      "<title>";
  for (const char c : title) {
    if (c == '&') {
      page += "&amp;";
    } else if (c == '<') {
      page += "&lt;";
    } else if (c == '>') {
      page += "&gt;";
    } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
      page += '?';
    } else {
      page += c;
    }
  }
  page +=
      "</title>\n"
      "<style>\n"
      "body{margin:0;padding:8px;background:#000000}\n"
      "pre{margin:0 0 16px;font-family:\"DejaVu Sans Mono\",monospace;font-size:16px;"
      "line-height:1.2;color:#aaaaaa;background:#000000}\n";
  for (int color = 0; color < 16; ++color) {
    page += ".f" + std::to_string(color) + "{color:" + kPalette[color] + "}\n";
  }
  for (int color = 0; color < 8; ++color) {
    page += ".b" + std::to_string(color) + "{background:" + kPalette[color] + "}\n";
  }
  page +=
      ".k{animation:k 1s step-end infinite}\n"
      "@keyframes k{50%{color:transparent}}\n"
      "</style>\n"
      "</head>\n"
      "<body>\n";
  for (const std::string& screen : screens) page += screen;
  page +=
      "</body>\n"
      "</html>\n";
  return page;
}

std::string HtmlScreenOf(std::string_view bytes, Dialect dialect) {
  HtmlScreen screen;
  DecodeScreen(bytes, dialect, [&screen](const ScreenPiece& piece) { screen.Add(piece); });
  return screen.Pre();
}

}  // namespace tarnwick
