#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/sgr_color.h"
#include "view/screen_codes.h"

namespace tarnwick {

/// The bytes that show a screen on a UTF-8 terminal, gathered piece by piece: glyphs as
/// their Unicode characters, line ends as "\n", a lone CR as "\r", tabs as they are and
/// sequences unchanged.
class TerminalText {
 public:
  void Add(const ScreenPiece& piece);
  /// Ends the screen: an SGR reset when any sequence was sent, so that the terminal's
  /// own colours come back after it.
  void Finish();
  /// What is gathered so far; the caller may write it out and clear it.
  std::string& Bytes() { return bytes_; }

 private:
  std::string bytes_;
  bool sent_sequence_ = false;
};

/// The most bytes shown for each byte of a file: an AVATAR repeat of 3 bytes shows 255
/// characters of up to 3 bytes each. The reset at the end may add kSgrResetBytes.
inline constexpr std::size_t kMostTerminalBytesPerInputByte = 255;
inline constexpr std::size_t kSgrResetBytes = kSgrReset.size();

/// The terminal bytes of a whole screen written in `dialect`.
std::string TerminalTextOf(std::string_view bytes, Dialect dialect);

}  // namespace tarnwick
