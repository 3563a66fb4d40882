#pragma once

#include <string_view>

namespace tarnwick {

/// Cuts a text, fed block by block, into lines: a line ends at CR LF, a lone CR or a
/// lone LF, and a Ctrl-Z byte ends the text, with the line it stands in left unended.
/// It keeps none of the text, so a file of any size is cut in the memory of one block.
class LineReader {
 public:
  /// What comes after a piece of a line.
  enum class Then {
    kMore,     // the block was used up inside the line
    kLineEnd,  // the line ended
    kTextEnd,  // a Ctrl-Z: nothing after it is text
  };
  /// A run of bytes of the current line (a view into the block it was cut from), and
  /// what follows it.
  struct Piece {
    std::string_view text;
    Then then = Then::kMore;
  };

  /// Cuts the next piece from the front of `block`. Once the text has ended every piece
  /// is empty and ends it again, and `block` is taken whole.
  Piece Next(std::string_view& block);

 private:
  bool after_cr_ = false;  // an LF that comes next belongs to the CR's line end
  bool text_ended_ = false;
};

}  // namespace tarnwick
