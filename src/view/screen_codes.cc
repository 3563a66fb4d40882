#include "view/screen_codes.h"

#include <cstddef>
#include <string>

namespace tarnwick {

namespace {

constexpr char kEscape = '\x1b';
constexpr unsigned char kClearScreen = 0x0c;  // AVATAR ^L
constexpr unsigned char kAvatarCommand = 0x16;  // AVATAR ^V
constexpr unsigned char kRepeat = 0x19;  // AVATAR ^Y

// Longer parameter lists than this are no colour or cursor sequence a bulletin writes.
constexpr std::size_t kMostParameterBytes = 32;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The length of the sequence at the start of `rest` (which begins with ESC) when it is
// one this viewer passes on, else 0. Erase modes beyond 2 (xterm's scroll-back erase)
// and the private forms (ESC [ ?) are not a caller's terminal's, so they are refused.
std::size_t AcceptedSequenceLength(std::string_view rest) {
  if (rest.size() < 3 || rest[1] != '[') return 0;
  std::size_t end = 2;
  while (end < rest.size() && (IsDigit(rest[end]) || rest[end] == ';')) {
    if (end - 2 == kMostParameterBytes) return 0;
    ++end;
  }
  if (end == rest.size()) return 0;
  const std::string_view parameters = rest.substr(2, end - 2);
  switch (rest[end]) {
    case 'm': case 'A': case 'B': case 'C': case 'D': case 'E': case 'F': case 'G':
    case 'H': case 'f':
      return end + 1;
    case 'J': case 'K':
      if (parameters.empty() || parameters == "0" || parameters == "1" || parameters == "2") {
        return end + 1;
      }
      return 0;
    case 's': case 'u':
      return parameters.empty() ? end + 1 : 0;
    default:
      return 0;
  }
}

// PC colour numbers (blue = 1, red = 4) in the ANSI order of SGR 30-37 (red = 1, blue = 4).
constexpr char kAnsiDigitOfPcColor[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};

// The SGR that gives exactly an AVATAR attribute: bits 0-2 the foreground, bit 3 bright,
// bits 4-6 the background, bit 7 blink.
std::string AttributeSequence(unsigned char attribute) {
  std::string sgr = "\x1b[0;";
  if ((attribute & 0x08) != 0) sgr += "1;";
  if ((attribute & 0x80) != 0) sgr += "5;";
  sgr += '3';
  sgr += kAnsiDigitOfPcColor[attribute & 0x07];
  sgr += ";4";
  sgr += kAnsiDigitOfPcColor[(attribute >> 4) & 0x07];
  sgr += 'm';
  return sgr;
}

class Decoder {
 public:
  Decoder(std::string_view bytes, Dialect dialect, const ScreenPieceSink& sink)
      : bytes_(bytes), dialect_(dialect), sink_(sink) {}

  void Run() {
    while (at_ < bytes_.size()) Step();
  }

 private:
  void Glyph(unsigned char byte) { sink_({ScreenPiece::Kind::Glyph, byte, {}}); }
  void Plain(ScreenPiece::Kind kind) { sink_({kind, 0, {}}); }
  void Sequence(std::string sequence) {
    sink_({ScreenPiece::Kind::Sequence, 0, std::move(sequence)});
  }
  unsigned char ByteAt(std::size_t i) const { return static_cast<unsigned char>(bytes_[i]); }
  std::size_t Left() const { return bytes_.size() - at_; }

  void Step() {
    const unsigned char byte = ByteAt(at_);
    if (byte == '\r') {
      if (Left() >= 2 && bytes_[at_ + 1] == '\n') {
        Plain(ScreenPiece::Kind::LineEnd);
        at_ += 2;
      } else {
        Plain(ScreenPiece::Kind::Return);
        ++at_;
      }
      return;
    }
    if (byte == '\n') {
      Plain(ScreenPiece::Kind::LineEnd);
      ++at_;
      return;
    }
    if (byte == '\t') {
      Plain(ScreenPiece::Kind::Tab);
      ++at_;
      return;
    }
    if (byte == kEscape) {
      if (const std::size_t length = AcceptedSequenceLength(bytes_.substr(at_))) {
        Sequence(std::string(bytes_.substr(at_, length)));
        at_ += length;
        return;
      }
    }
    if (dialect_ == Dialect::Avatar && AvatarCode(byte)) return;
    Glyph(byte);
    ++at_;
  }

  // Takes the AVATAR code at `at_` when it is whole and known; false leaves it a glyph.
  bool AvatarCode(unsigned char byte) {
    if (byte == kClearScreen) {
      // Clears the screen, homes the cursor and sets attribute 3 (cyan on black).
      Sequence(AttributeSequence(0x03));
      Sequence("\x1b[2J");
      Sequence("\x1b[H");
      ++at_;
      return true;
    }
    if (byte == kRepeat) {
      if (Left() < 3) return false;
      const unsigned char repeated = ByteAt(at_ + 1);
      for (unsigned count = ByteAt(at_ + 2); count > 0; --count) Glyph(repeated);
      at_ += 3;
      return true;
    }
    if (byte != kAvatarCommand || Left() < 2) return false;
    switch (ByteAt(at_ + 1)) {
      case 0x01:
        if (Left() < 3) return false;
        Sequence(AttributeSequence(ByteAt(at_ + 2)));
        at_ += 3;
        return true;
      case 0x02: Sequence("\x1b[5m"); break;
      case 0x03: Sequence("\x1b[A"); break;
      case 0x04: Sequence("\x1b[B"); break;
      case 0x05: Sequence("\x1b[D"); break;
      case 0x06: Sequence("\x1b[C"); break;
      case 0x07: Sequence("\x1b[K"); break;
      case 0x08:
        if (Left() < 4) return false;
        Sequence("\x1b[" + std::to_string(ByteAt(at_ + 2)) + ";" + std::to_string(ByteAt(at_ + 3)) +
                 "H");
        at_ += 4;
        return true;
      default: return false;
    }
    at_ += 2;
    return true;
  }

  std::string_view bytes_;
  Dialect dialect_;
  const ScreenPieceSink& sink_;
  std::size_t at_ = 0;
};

}  // namespace

Dialect DialectOf(std::string_view file_name) {
  if (file_name.size() < 4) return Dialect::Ansi;
  std::string suffix(file_name.substr(file_name.size() - 4));
  for (char& c : suffix) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return suffix == ".avt" ? Dialect::Avatar : Dialect::Ansi;
}

void DecodeScreen(std::string_view bytes, Dialect dialect, const ScreenPieceSink& sink) {
  Decoder(bytes, dialect, sink).Run();
}

std::vector<ScreenPiece> DecodeScreen(std::string_view bytes, Dialect dialect) {
  std::vector<ScreenPiece> pieces;
  DecodeScreen(bytes, dialect, [&pieces](ScreenPiece piece) { pieces.push_back(std::move(piece)); });
  return pieces;
}

}  // namespace tarnwick
