/*
 * Replays drawing steps on a screen of fixed height that scrolls down a growing page, and passes
 * the page's rows to the sink in order, each once it is final. Rows are numbered from the top of
 * the page, and top_ is the first one on the screen. Storage is reused as the screen scrolls, so a
 * row has to be handed on before its place is taken. Cursor moves stay within the kRows rows from
 * top_ on. Add takes the pieces one at a time, and Finish has to follow the last.
 */
#include "view/screen_grid.h"

#include <algorithm>

#include "view/color_order.h"

namespace tarnwick {

namespace {

// A parameter larger than any screen moves no further than the screen's edge.
constexpr int kLargestParameter = 9999;

// The parameters of ESC [ parameters final; the decoder let only digits and ";" through,
// at most kMostParameterBytes of them.
struct Parameters {
  // One more value than there are bytes, since each ";" opens another: a list of 32 of them holds
  // 33 values.
  std::array<int, kMostParameterBytes + 1> values{};
  std::size_t count = 1;
  int operator[](std::size_t i) const { return i < count ? values[i] : 0; }
  std::span<const int> All() const { return {values.data(), count}; }
};

// Drops ESC, "[" and the final byte and reads the rest: "1;31" gives 1 and 31, and an empty list
// gives a single 0, which Select takes as a reset.
Parameters ParametersOf(std::string_view sequence) {
  Parameters parameters;
  for (const char c : sequence.substr(2, sequence.size() - 3)) {
    int& value = parameters.values[parameters.count - 1];
    if (c == ';') {
      ++parameters.count;
    } else {
      // Clamped at each digit, so the sum before clamping is at most 99999 and cannot overflow.
      value = std::min(kLargestParameter, value * 10 + (c - '0'));
    }
  }
  return parameters;
}

}  // namespace

// height_ counts the page's rows down to the last one drawn on or erased in. Moving the cursor
// does not raise it, so line ends after the last drawing add no rows.
ScreenGrid::Row& ScreenGrid::Touch(std::size_t row) {
  height_ = std::max(height_, row + 1);
  return RowAt(row);
}

// The background that Put would use now. foreground_ holds no bright bit, so under reverse the
// result stays within 0 to 7.
ScreenCell ScreenGrid::Blank() const {
  ScreenCell cell;
  cell.background = reverse_ ? foreground_ : background_;
  return cell;
}

// Hands on every row above `row` that the page holds: the ones never drawn on, down to
// one that was, as empty rows.
void ScreenGrid::HandOnUpTo(std::size_t row) {
  for (; handed_on_ < std::min(row, height_); ++handed_on_) {
    // The screen scrolled past this row while it lay beyond height_, so its place may hold a later
    // row by now and must not be read.
    if (handed_on_ < top_) {
      sink_({});
    } else {
      const Row& r = RowAt(handed_on_);
      // The sink may use these cells only during the call, as their place is reused after
      // scrolling.
      sink_({r.cells.data(), r.size});
    }
  }
}

void ScreenGrid::Down() {
  if (row_ == top_ + kRows - 1) {
    // The top row scrolls off: it is final, and its place is the new bottom row.
    HandOnUpTo(top_ + 1);
    RowAt(top_).size = 0;
    ++top_;
  }
  ++row_;
}

// A full row leaves column_ at kColumns, and the wrap waits for the next glyph. A line end after a
// full row therefore moves down one row, not two.
void ScreenGrid::Put(unsigned char byte, std::size_t count) {
  ScreenCell cell;
  cell.byte = byte;
  const std::uint8_t bright = bright_ ? 8 : 0;
  // Bright goes to whichever colour ends up in front: red 4 becomes 12.
  cell.foreground = static_cast<std::uint8_t>((reverse_ ? background_ : foreground_) | bright);
  cell.background = reverse_ ? foreground_ : background_;
  cell.blink = blink_;
  while (count > 0) {
    if (column_ >= kColumns) {
      column_ = 0;
      Down();
    }
    Row& row = Touch(row_);
    const auto at = [&row](std::size_t column) { return row.cells.begin() + static_cast<std::ptrdiff_t>(column); };
    // After a jump past the row's end, the cells in between may be left over from earlier drawing.
    if (row.size < column_) std::fill(at(row.size), at(column_), ScreenCell{});
    const std::size_t drawn = std::min(count, kColumns - column_);
    std::fill(at(column_), at(column_ + drawn), cell);
    column_ += drawn;
    row.size = std::max(row.size, column_);
    count -= drawn;
  }
}

void ScreenGrid::Add(const ScreenPiece& piece) {
  switch (piece.kind) {
    case ScreenPiece::Kind::Glyph: Put(piece.byte, piece.count); return;
    case ScreenPiece::Kind::LineEnd:
      column_ = 0;
      Down();
      return;
    case ScreenPiece::Kind::Return: column_ = 0; return;
    // Column 3 goes to 8 and column 8 to 16; the cells passed over are not drawn.
    case ScreenPiece::Kind::Tab: column_ = std::min(kColumns - 1, (column_ / 8 + 1) * 8); return;
    case ScreenPiece::Kind::Sequence: Act(piece.sequence); return;
  }
}

// Colours are kept in PC order: 31 gives 4. Reverse is only a flag, applied in Put and Blank, so
// colours set while it is on still name the unswapped pair. Numbers not listed change nothing.
void ScreenGrid::Select(std::span<const int> parameters) {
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
      foreground_ = PcColorOfAnsi(p - 30);
    } else if (p == 39) {
      foreground_ = 7;
    } else if (p >= 40 && p <= 47) {
      background_ = PcColorOfAnsi(p - 40);
    } else if (p == 49) {
      background_ = 0;
    }
  }
}

void ScreenGrid::EraseInRow(int mode) {
  Row& row = Touch(row_);
  const ScreenCell blank = Blank();
  const auto at = [&row](std::size_t column) { return row.cells.begin() + static_cast<std::ptrdiff_t>(column); };
  const std::size_t column = std::min(column_, kColumns - 1);
  // Mode 1 includes the cell under the cursor.
  if (mode == 1) {
    std::fill(at(0), at(column + 1), blank);
    row.size = std::max(row.size, column + 1);
    return;
  }
  const std::size_t from = mode == 2 ? 0 : column;
  // On black an erased tail is no different from an empty one.
  if (blank == ScreenCell{}) {
    row.size = std::min(row.size, from);
    return;
  }
  if (row.size < from) std::fill(at(row.size), at(from), ScreenCell{});
  std::fill(at(from), at(kColumns), blank);
  row.size = kColumns;
}

void ScreenGrid::EraseInScreen(int mode) {
  if (mode == 2) {
    // A caller's terminal homes the cursor as it clears; what was on the screen is gone.
    for (Row& row : rows_) row.size = 0;
    // Rows above the screen stay counted even if not handed on yet; those on it count again only
    // once something is drawn there.
    height_ = std::min(height_, top_);
    row_ = top_;
    column_ = 0;
  } else if (mode == 1) {
    for (std::size_t r = top_; r < row_; ++r) RowAt(r).size = 0;
    EraseInRow(1);
  } else {
    EraseInRow(0);
    // The rows below lose their cells as well as their count, or old text would reappear when
    // later drawing raises height_ past them.
    for (std::size_t r = row_ + 1; r < top_ + kRows; ++r) RowAt(r).size = 0;
    height_ = std::min(height_, row_ + 1);
  }
}

// A move up or down leaves a full row's pending wrap behind.
void ScreenGrid::MoveToRow(std::size_t row) {
  row_ = row;
  column_ = std::min(column_, kColumns - 1);
}

void ScreenGrid::Act(std::string_view sequence) {
  const Parameters parameters = ParametersOf(sequence);
  // A missing or zero parameter counts as 1.
  const auto count = static_cast<std::size_t>(std::max(1, parameters[0]));
  const std::size_t bottom = top_ + kRows - 1;
  const std::size_t column = std::min(column_, kColumns - 1);
  switch (sequence.back()) {
    case 'm': Select(parameters.All()); return;
    // Limiting the count to the distance from the top keeps the unsigned subtraction from wrapping
    // round.
    case 'A': MoveToRow(row_ - std::min(count, row_ - top_)); return;
    case 'B': MoveToRow(std::min(row_ + count, bottom)); return;
    case 'C': column_ = std::min(column + count, kColumns - 1); return;
    case 'D': column_ = column - std::min(count, column); return;
    case 'E':
      row_ = std::min(row_ + count, bottom);
      column_ = 0;
      return;
    case 'F':
      row_ = row_ - std::min(count, row_ - top_);
      column_ = 0;
      return;
    case 'G': column_ = std::min(count, kColumns) - 1; return;
    case 'H': case 'f':
      // Positions count from 1 at the screen's top left corner: "2;3" goes to row top_ + 1, column
      // 2.
      row_ = top_ + std::min(count, kRows) - 1;
      column_ = std::min(static_cast<std::size_t>(std::max(1, parameters[1])), kColumns) - 1;
      return;
    case 'K': EraseInRow(parameters[0]); return;
    case 'J': EraseInScreen(parameters[0]); return;
    case 's':
      // Kept relative to top_, so a restore after scrolling lands on the same screen line. The
      // column keeps a pending wrap.
      saved_row_ = row_ - top_;
      saved_column_ = column_;
      return;
    case 'u':
      row_ = top_ + saved_row_;
      column_ = saved_column_;
      return;
    default: return;
  }
}

// No piece may follow: a row is handed on once, so later changes to it would be lost.
void ScreenGrid::Finish() { HandOnUpTo(height_); }

}  // namespace tarnwick
