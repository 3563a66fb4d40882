/*
 * Turns screen pieces into terminal bytes in order. Glyphs are repeated by copying, sequences pass
 * unchanged, and any sequence makes Finish add one reset.
 */
#include "view/terminal_text.h"

#include <algorithm>

#include "base/code_page_437.h"

namespace tarnwick {

void TerminalText::Add(const ScreenPiece& piece) {
  switch (piece.kind) {
    case ScreenPiece::Kind::Glyph: {
      // A repeat doubles what it has shown so far until it is all there.
      const std::string_view glyph = Cp437Glyph(piece.byte);
      const std::size_t at = bytes_.size();
      const std::size_t size = glyph.size() * piece.count;
      bytes_.reserve(at + size);
      bytes_ += glyph;
      // For a 3-byte glyph shown 5 times, size is 15: the copied part grows from 3 to 6 to 12
      // bytes, then std::min limits the last append to 3.
      for (std::size_t done = glyph.size(); done < size; done = bytes_.size() - at) {
        bytes_.append(bytes_, at, std::min(done, size - done));
      }
      return;
    }
    case ScreenPiece::Kind::LineEnd: bytes_ += '\n'; return;
    case ScreenPiece::Kind::Return: bytes_ += '\r'; return;
    case ScreenPiece::Kind::Tab: bytes_ += '\t'; return;
    case ScreenPiece::Kind::Sequence:
      bytes_ += piece.sequence;
      sent_sequence_ = true;
      return;
  }
}

void TerminalText::Finish() {
  if (sent_sequence_) bytes_ += kSgrReset;
  sent_sequence_ = false;
}

std::string TerminalTextOf(std::string_view bytes, Dialect dialect) {
  TerminalText text;
  DecodeScreen(bytes, dialect, [&text](const ScreenPiece& piece) { text.Add(piece); });
  text.Finish();
  // Bytes() returns a reference, so without the move the whole text would be copied.
  return std::move(text.Bytes());
}

}  // namespace tarnwick
