#pragma once

#include <cstddef>

#include "base/short_text.h"

namespace tarnwick {

/// Line 1 of tarnwick.cfg as the bulletins show it, in code page 437, taken byte by
/// byte. Today's editors save UTF-8: a line that is valid UTF-8, holds a character
/// beyond ASCII and only characters that code page 437 has is converted to it. After a
/// UTF-8 byte-order mark the file is UTF-8 for certain, so a valid line is converted
/// even when some of its characters are missing there, each becoming "?". Any other
/// line keeps its bytes, as a file written in code page 437 has them. The whole line is
/// judged, however long; its first 255 bytes are kept.
class BoardName {
 public:
  explicit BoardName(bool after_utf8_mark = false) : after_utf8_mark_(after_utf8_mark) {}

  void Add(char byte);
  /// The name: converted or as read.
  ShortText Text() const;

 private:
  void AddCharacter(char32_t code_point);

  bool after_utf8_mark_;
  ShortText bytes_;      // as read
  ShortText converted_;  // in code page 437, "?" for what it lacks
  char pending_[4] = {};  // a character of more than one byte, until it is whole
  std::size_t pending_size_ = 0;
  std::size_t pending_length_ = 0;
  bool valid_utf8_ = true;
  bool beyond_ascii_ = false;
  bool all_in_code_page_ = true;
};

}  // namespace tarnwick
