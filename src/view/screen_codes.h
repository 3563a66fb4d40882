#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

/// How a caller's terminal takes the bytes of a screen: every terminal acts on ANSI
/// sequences; an AVATAR terminal acts on the AVATAR level 0 codes as well.
enum class Dialect { Ansi, Avatar };

/// The dialect a bulletin is written in, from its name: Avatar for ".avt" in any case,
/// Ansi for everything else (plain text holds no codes of either).
Dialect DialectOf(std::string_view file_name);

/// One step of drawing a screen.
struct ScreenPiece {
  enum class Kind {
    Glyph,      // `byte` drawn as its code page 437 character, `count` times over
    LineEnd,    // CR LF, or a lone LF: the start of the next line
    Return,     // a lone CR: the start of the same line
    Tab,        // the next tab stop
    Sequence,   // `sequence`: a whole ANSI control sequence, ESC [ parameters final
  };
  Kind kind = Kind::Glyph;
  unsigned char byte = 0;
  std::string sequence;
  unsigned count = 1;

  friend bool operator==(const ScreenPiece&, const ScreenPiece&) = default;
};

/// The most parameter bytes (digits and ";") of a sequence that is acted on: longer lists
/// are no colour or cursor sequence a bulletin writes.
inline constexpr std::size_t kMostParameterBytes = 32;
/// The most bytes at the end of a part that DecodeScreenPart may leave undecoded: an ESC,
/// "[" and a whole list of parameters still waiting for their final byte.
inline constexpr std::size_t kLongestOpenCode = 2 + kMostParameterBytes;

/// The steps a caller's terminal takes for `bytes`. Only sequences that colour, move
/// the cursor or erase are acted on, with parameters of digits and ";" alone; AVATAR
/// codes become the ANSI sequences that do the same. Every other byte, an ESC that
/// starts no such sequence and an incomplete code included, is a Glyph.
/// Each piece goes to the sink as it is decoded, so that a large file is never held
/// as pieces; an AVATAR repeat is one Glyph piece with its count, expanded only as it
/// is drawn.
using ScreenPieceSink = std::function<void(const ScreenPiece&)>;
void DecodeScreen(std::string_view bytes, Dialect dialect, const ScreenPieceSink& sink);
/// The same, gathered.
std::vector<ScreenPiece> DecodeScreen(std::string_view bytes, Dialect dialect);

/// Decodes a screen that arrives in parts: `bytes` is what is at hand, `last` whether
/// the screen ends with it. Returns how many bytes were decoded; unless `last`, a code that more
/// bytes could still complete is left for the next call, which starts with it (at most
/// kLongestOpenCode bytes). Decoding in parts gives exactly the pieces of decoding whole.
std::size_t DecodeScreenPart(std::string_view bytes, Dialect dialect, bool last,
                             const ScreenPieceSink& sink);

}  // namespace tarnwick
