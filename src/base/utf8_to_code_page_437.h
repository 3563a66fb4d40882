#pragma once

#include <cstddef>

#include "base/short_text.h"

namespace tarnwick {

/// A line of text as code page 437, the character set of the bulletins, fed byte by
/// byte. Today's editors save UTF-8: a line that is valid UTF-8 and holds a character
/// beyond ASCII is converted when each of its characters is in code page 437 or has a
/// closest byte there (ClosestCp437Byte: the letters, digits, spaces and punctuation of
/// the Latin scripts, general punctuation, currency), which then stands for it. After
/// a UTF-8 byte-order mark the text is UTF-8 for certain, so a valid line is converted
/// whatever it holds, a character with no closest byte becoming "?". Any other line
/// keeps its bytes, as a file written in code page 437 has them. The whole line is
/// judged, however long; its first 255 bytes are kept.
class Utf8ToCodePage437 {
 public:
  explicit Utf8ToCodePage437(bool after_utf8_mark = false) : after_utf8_mark_(after_utf8_mark) {}

  void Add(char byte);
  /// The line: converted or as read.
  ShortText Text() const;
  /// How many characters of Text() stand for one that code page 437 lacks; 0 when the
  /// line kept its bytes.
  std::size_t Replaced() const { return Converted() ? replaced_ : 0; }

 private:
  void AddCharacter(char32_t code_point);
  bool Converted() const;

  bool after_utf8_mark_;
  ShortText bytes_;      // as read
  ShortText converted_;  // in code page 437
  std::size_t replaced_ = 0;  // of the characters converted_ holds
  char pending_[4] = {};  // a character of more than one byte, until it is whole
  std::size_t pending_size_ = 0;
  std::size_t pending_length_ = 0;
  bool valid_utf8_ = true;
  bool beyond_ascii_ = false;
  bool all_have_a_byte_ = true;  // in code page 437, or a closest one there
};

}  // namespace tarnwick
