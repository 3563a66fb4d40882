#include "view/screen_codes.h"

#include <string>

#include "view/color_order.h"

namespace tarnwick {

namespace {

constexpr char kEscape = '\x1b';
constexpr unsigned char kClearScreen = 0x0c;  // AVATAR ^L
constexpr unsigned char kAvatarCommand = 0x16;  // AVATAR ^V
constexpr unsigned char kRepeat = 0x19;  // AVATAR ^Y

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// What the bytes at the start of the undecoded rest hold.
enum class Found {
  Code,      // a code that is acted on, taken
  NotACode,  // the first byte is a glyph
  Open,      // the start of a code that bytes still to come may complete
};

class Decoder {
 public:
  Decoder(std::string_view bytes, Dialect dialect, bool last, const ScreenPieceSink& sink)
      : bytes_(bytes), dialect_(dialect), last_(last), sink_(sink) {}

  std::size_t Run() {
    while (at_ < bytes_.size()) {
      if (Step() == Found::Open) break;
    }
    return at_;
  }

 private:
  void Emit(ScreenPiece::Kind kind, unsigned char byte = 0, unsigned count = 1) {
    piece_.kind = kind;
    piece_.byte = byte;
    piece_.count = count;
    piece_.sequence.clear();
    sink_(piece_);
  }
  void Sequence(std::string_view sequence) {
    piece_.kind = ScreenPiece::Kind::Sequence;
    piece_.byte = 0;
    piece_.count = 1;
    piece_.sequence.assign(sequence);
    sink_(piece_);
  }
  unsigned char ByteAt(std::size_t i) const { return static_cast<unsigned char>(bytes_[i]); }
  std::size_t Left() const { return bytes_.size() - at_; }
  // A code cut short by the end of the bytes at hand: open while more may come, else
  // its first byte is shown as a picture.
  Found Short() const { return last_ ? Found::NotACode : Found::Open; }

  Found Step() {
    const unsigned char byte = ByteAt(at_);
    if (byte == '\r') {
      if (Left() < 2 && !last_) return Found::Open;
      const bool line_end = Left() >= 2 && bytes_[at_ + 1] == '\n';
      Emit(line_end ? ScreenPiece::Kind::LineEnd : ScreenPiece::Kind::Return);
      at_ += line_end ? 2 : 1;
      return Found::Code;
    }
    if (byte == '\n' || byte == '\t') {
      Emit(byte == '\n' ? ScreenPiece::Kind::LineEnd : ScreenPiece::Kind::Tab);
      ++at_;
      return Found::Code;
    }
    Found found = Found::NotACode;
    if (byte == kEscape) found = AnsiSequence();
    if (found == Found::NotACode && dialect_ == Dialect::Avatar) found = AvatarCode(byte);
    if (found != Found::NotACode) return found;
    Emit(ScreenPiece::Kind::Glyph, byte);
    ++at_;
    return Found::Code;
  }

  // Takes the sequence at `at_` (an ESC) when it is one this viewer passes on. Erase
  // modes beyond 2 (xterm's scroll-back erase) and the private forms (ESC [ ?) are not
  // a caller's terminal's, so they are refused.
  Found AnsiSequence() {
    const std::string_view rest = bytes_.substr(at_);
    if (rest.size() < 2) return Short();
    if (rest[1] != '[') return Found::NotACode;
    std::size_t end = 2;
    while (end < rest.size() && (IsDigit(rest[end]) || rest[end] == ';')) {
      if (end - 2 == kMostParameterBytes) return Found::NotACode;
      ++end;
    }
    if (end == rest.size()) return Short();
    const std::string_view parameters = rest.substr(2, end - 2);
    bool accepted = false;
    switch (rest[end]) {
      case 'm': case 'A': case 'B': case 'C': case 'D': case 'E': case 'F': case 'G':
      case 'H': case 'f':
        accepted = true;
        break;
      case 'J': case 'K':
        accepted = parameters.empty() || parameters == "0" || parameters == "1" || parameters == "2";
        break;
      case 's': case 'u':
        accepted = parameters.empty();
        break;
      default: break;
    }
    if (!accepted) return Found::NotACode;
    Sequence(rest.substr(0, end + 1));
    at_ += end + 1;
    return Found::Code;
  }

  // The SGR that gives exactly an AVATAR attribute: bits 0-2 the foreground, bit 3
  // bright, bits 4-6 the background, bit 7 blink.
  void Attribute(unsigned char attribute) {
    std::string sgr = "\x1b[0;";
    if ((attribute & 0x08) != 0) sgr += "1;";
    if ((attribute & 0x80) != 0) sgr += "5;";
    sgr += '3';
    sgr += static_cast<char>('0' + AnsiColorOfPc(attribute & 0x07));
    sgr += ";4";
    sgr += static_cast<char>('0' + AnsiColorOfPc((attribute >> 4) & 0x07));
    sgr += 'm';
    Sequence(sgr);
  }

  // Takes the AVATAR code at `at_` when it is whole and known.
  Found AvatarCode(unsigned char byte) {
    if (byte == kClearScreen) {
      // Clears the screen, homes the cursor and sets attribute 3 (cyan on black).
      Attribute(0x03);
      Sequence("\x1b[2J");
      Sequence("\x1b[H");
      ++at_;
      return Found::Code;
    }
    if (byte == kRepeat) {
      if (Left() < 3) return Short();
      if (const unsigned count = ByteAt(at_ + 2)) Emit(ScreenPiece::Kind::Glyph, ByteAt(at_ + 1), count);
      at_ += 3;
      return Found::Code;
    }
    if (byte != kAvatarCommand) return Found::NotACode;
    if (Left() < 2) return Short();
    std::size_t length = 2;
    switch (ByteAt(at_ + 1)) {
      case 0x01:
        if (Left() < 3) return Short();
        Attribute(ByteAt(at_ + 2));
        length = 3;
        break;
      case 0x02: Sequence("\x1b[5m"); break;
      case 0x03: Sequence("\x1b[A"); break;
      case 0x04: Sequence("\x1b[B"); break;
      case 0x05: Sequence("\x1b[D"); break;
      case 0x06: Sequence("\x1b[C"); break;
      case 0x07: Sequence("\x1b[K"); break;
      case 0x08:
        if (Left() < 4) return Short();
        Sequence("\x1b[" + std::to_string(ByteAt(at_ + 2)) + ";" + std::to_string(ByteAt(at_ + 3)) + "H");
        length = 4;
        break;
      default: return Found::NotACode;
    }
    at_ += length;
    return Found::Code;
  }

  std::string_view bytes_;
  Dialect dialect_;
  bool last_;
  const ScreenPieceSink& sink_;
  std::size_t at_ = 0;
  ScreenPiece piece_;  // one piece, refilled, so that a glyph costs no allocation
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

std::size_t DecodeScreenPart(std::string_view bytes, Dialect dialect, bool last,
                             const ScreenPieceSink& sink) {
  return Decoder(bytes, dialect, last, sink).Run();
}

void DecodeScreen(std::string_view bytes, Dialect dialect, const ScreenPieceSink& sink) {
  DecodeScreenPart(bytes, dialect, true, sink);
}

std::vector<ScreenPiece> DecodeScreen(std::string_view bytes, Dialect dialect) {
  std::vector<ScreenPiece> pieces;
  DecodeScreen(bytes, dialect, [&pieces](const ScreenPiece& piece) { pieces.push_back(piece); });
  return pieces;
}

}  // namespace tarnwick
