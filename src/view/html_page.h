#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "view/screen_codes.h"

namespace tarnwick {

/// A caller's 80 by 25 screen drawn piece by piece, kept whole as it scrolls, so that
/// it can be written as HTML. Bold shows as the bright colours, as on a PC; a clear
/// screen or an erase of whole rows leaves them as the page's black.
class HtmlScreen {
 public:
  void Add(const ScreenPiece& piece);
  /// The screen as a <pre> element: one line for each row down to the last one drawn
  /// on, runs of one colour in a <span> whose classes name the PC colours.
  std::string Pre() const;

 private:
  struct Cell {
    unsigned char byte = ' ';
    std::uint8_t foreground = 7;  // PC colour 0-15
    std::uint8_t background = 0;  // PC colour 0-7
    bool blink = false;
    bool operator==(const Cell&) const = default;
  };

  Cell Blank() const;
  void Put(unsigned char byte);
  void Down();
  void Act(std::string_view sequence);
  void Select(const std::vector<int>& parameters);
  void EraseInRow(int mode);

  std::vector<std::vector<Cell>> rows_;
  std::size_t top_ = 0;  // the row shown at the top of the screen now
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

/// A self-contained page (no script, nothing loaded from elsewhere) that shows each
/// screen in turn on black, in the 16 PC colours, under `title`.
std::string HtmlPage(std::string_view title, const std::vector<std::string>& screens);

/// The <pre> element of a whole screen written in `dialect`.
std::string HtmlScreenOf(std::string_view bytes, Dialect dialect);

}  // namespace tarnwick
