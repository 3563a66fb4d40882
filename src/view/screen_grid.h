#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <utility>

#include "view/screen_codes.h"

namespace tarnwick {

/// One character place of a caller's screen, in the PC's colours.
struct ScreenCell {
  unsigned char byte = ' ';
  std::uint8_t foreground = 7;  // PC colour 0-15
  std::uint8_t background = 0;  // PC colour 0-7
  bool blink = false;
  bool operator==(const ScreenCell&) const = default;
};

/// A caller's 80 by 25 screen drawn piece by piece, as its terminal draws it. Bold shows
/// as the bright colours, as on a PC; a clear screen or an erase of whole rows leaves
/// them as the terminal's black.
///
/// Rows are handed on, in order, as they become final: a row that scrolls off the top,
/// and at Finish the rest down to the last row drawn on. A row is its cells up to the
/// last one drawn or erased in colour (an empty row has none). Only the 25 rows of the
/// screen are held, so memory stays the same whatever is drawn.
class ScreenGrid {
 public:
  static constexpr std::size_t kColumns = 80;
  static constexpr std::size_t kRows = 25;
  using RowSink = std::function<void(std::span<const ScreenCell>)>;

  explicit ScreenGrid(RowSink sink) : sink_(std::move(sink)) {}
  void Add(const ScreenPiece& piece);
  /// Hands on the rows still on the screen; the grid is done with.
  void Finish();

 private:
  struct Row {
    std::array<ScreenCell, kColumns> cells;
    std::size_t size = 0;
  };

  // Rows are numbered from the top of the page: row_ and top_ only grow.
  Row& RowAt(std::size_t row) { return rows_[row % kRows]; }
  // The row takes part in the page, and so do all above it.
  Row& Touch(std::size_t row);
  ScreenCell Blank() const;
  void Put(unsigned char byte, std::size_t count);
  void Down();
  void MoveToRow(std::size_t row);
  void Act(std::string_view sequence);
  void Select(std::span<const int> parameters);
  void EraseInRow(int mode);
  void EraseInScreen(int mode);
  void HandOnUpTo(std::size_t row);

  RowSink sink_;
  std::array<Row, kRows> rows_{};
  std::size_t top_ = 0;     // the row shown at the top of the screen now
  std::size_t height_ = 0;  // the rows in the page so far: all down to the last drawn on
  std::size_t handed_on_ = 0;  // the rows given to the sink
  std::size_t row_ = 0;
  std::size_t column_ = 0;  // 80: the row is full, the next glyph starts the next one
  std::size_t saved_row_ = 0;
  std::size_t saved_column_ = 0;
  std::uint8_t foreground_ = 7;
  std::uint8_t background_ = 0;
  bool bright_ = false;
  bool blink_ = false;
  bool reverse_ = false;
};

}  // namespace tarnwick
