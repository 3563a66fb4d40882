#include "bulletin/bulletin_layout.h"

#include <cstdint>
#include <cstring>

#include "base/version.h"
#include "bulletin/text_field.h"

namespace tarnwick {
namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::size_t kScreenWidth = 79;
constexpr std::string_view kRuleLine =
    "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD"
    "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD"
    "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD"
    "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD";
static_assert(kRuleLine.size() == kScreenWidth);

// What a format is: whether it is coloured at all, where its colour codes stand, and the
// codes themselves, one per place they are used.
struct FormatCodes {
  bool coloured;             // its codes leave a colour behind, which the foot resets
  bool codes_on_own_line;    // colour codes in front of a line stand on a line of their own
  std::string_view bold;     // title, header, line column
  std::string_view header;   // in front of the column header and of the foot's rule
  std::string_view name;
  std::string_view location;
  std::string_view reset;    // last line of the foot
};

constexpr FormatCodes kAnsiCodes{.coloured = true,
                                 .codes_on_own_line = false,
                                 .bold = "\x1b[0;1m",
                                 .header = "\x1b[0;1m\x1b[32m",
                                 .name = "\x1b[36m",
                                 .location = "\x1b[33m",
                                 .reset = "\x1b[0m"};
constexpr FormatCodes kAsciiCodes{.coloured = false,
                                  .codes_on_own_line = false,
                                  .bold = "",
                                  .header = "",
                                  .name = "",
                                  .location = "",
                                  .reset = ""};
constexpr FormatCodes kAvatarCodes{.coloured = true,
                                   .codes_on_own_line = true,
                                   .bold = "\x16\x01\x0f",
                                   .header = "\x16\x01\x0f\x16\x01\x0a",
                                   .name = "\x16\x01\x0b",
                                   .location = "\x16\x01\x0e",
                                   .reset = "\x16\x01\x07"};

const FormatCodes& CodesOf(BulletinFormat format) {
  switch (format) {
    case BulletinFormat::Ansi: return kAnsiCodes;
    case BulletinFormat::Avatar: return kAvatarCodes;
    case BulletinFormat::Ascii: break;
  }
  return kAsciiCodes;
}

void AppendLine(std::string& out, std::string_view a, std::string_view b = {}) {
  out.append(a).append(b).append(kCrLf);
}

// A line with the format's header colours in front of it, on the line or above it.
void AppendHeaderColouredLine(std::string& out, const FormatCodes& codes, std::string_view text) {
  if (codes.codes_on_own_line) {
    AppendLine(out, codes.header);
    AppendLine(out, text);
  } else {
    AppendLine(out, codes.header, text);
  }
}

// What a list's head says: the words in front of the board's name, and the column header.
struct ListWords {
  std::string_view title;
  std::string_view header;
};

ListWords WordsOf(ListKind list) {
  switch (list) {
    case ListKind::Nodes:
      return {"Last Mail Calls to ", "Node               Line  BaudRate LogOn LogOff Times    Location"};
    case ListKind::Humans:
      return {"Last Callers to ", "Name               Line  BaudRate LogOn LogOff Times    Location"};
  }
  return {};
}

}  // namespace

std::string HeadLines(BulletinFormat format, ListKind list, const ShortText& bbs_name) {
  const FormatCodes& codes = CodesOf(format);
  const ListWords words = WordsOf(list);
  const ShortText title = ShortText(codes.bold) + words.title + bbs_name.View();
  const std::string_view header = words.header;
  std::string out;
  AppendLine(out, Center(title, kScreenWidth, ' ').View());
  AppendLine(out, Center(ShortText(kVersionTitle), kScreenWidth, ' ').View());
  AppendHeaderColouredLine(out, codes, header);
  AppendLine(out, kRuleLine);
  return out;
}

namespace {

constexpr std::uint8_t kNameWidth = 22;
constexpr std::uint8_t kBaudWidth = 5;
constexpr std::uint8_t kTimeWidth = 6;
constexpr std::uint8_t kTimesWidth = 6;
constexpr std::uint8_t kCityWidth = 23;
// The numbers and times: the line's digits (up to 6), then 33 bytes.
constexpr std::size_t kNumbersMaxWidth = 6 + 3 + kBaudWidth + 2 + 2 * kTimeWidth + kTimesWidth + 5;
constexpr std::size_t kLocationWidth = kCityWidth + kCrLf.size();
constexpr std::size_t kPlainMaxSize = kNameWidth + kNumbersMaxWidth + kLocationWidth;
// Copies of a fixed size, rounded up past the longest row, become a few plain moves; the
// bytes copied past a row's end are overwritten by the next row or never written out.
constexpr std::size_t kPlainCopy = 96;
constexpr std::size_t kNumbersCopy = 40;
static_assert(kPlainMaxSize <= kPlainCopy && kNumbersMaxWidth <= kNumbersCopy);
static_assert(kPlainCopy <= kMaxRowSize);
static_assert(6 + kNameWidth + 6 + kNumbersMaxWidth + 6 + kLocationWidth <= kMaxRowSize);

char* PlaceText(char* at, std::string_view text) {
  std::memcpy(at, text.data(), text.size());
  return at + text.size();
}

// The code strings are constants here, so every copy has a size known when compiling.
template <const FormatCodes& kCodes>
std::size_t PlaceColoured(const char* plain, std::size_t numbers_size, char* out) {
  char* at = PlaceText(out, kCodes.name);
  std::memcpy(at, plain, kNameWidth);
  at = PlaceText(at + kNameWidth, kCodes.bold);
  std::memcpy(at, plain + kNameWidth, kNumbersCopy);
  at = PlaceText(at + numbers_size, kCodes.location);
  std::memcpy(at, plain + kNameWidth + numbers_size, kLocationWidth);
  return static_cast<std::size_t>(at + kLocationWidth - out);
}

}  // namespace

RowFields::RowFields(const CallRecord& record) {
  char* const begin = plain_;
  std::memset(begin, ' ', sizeof plain_);
  char digits[kDecimalRoom];
  char* at = PlaceField(begin, PadRightCut(FieldText(record.name, kNameChars), kNameWidth));
  at = PlaceText(at, DecimalText(record.line, digits)) + 3;
  at = PlaceField(at, PadLeftCut(DecimalText(record.baud, digits), kBaudWidth));
  at = PlaceText(at, "00");
  at = PlaceField(at, PadLeftCut(FieldText(record.logon, kTimeChars), kTimeWidth));
  at = PlaceField(at, PadLeftCut(FieldText(record.logoff, kTimeChars), kTimeWidth));
  at = PlaceField(at, PadLeftCut(DecimalText(record.times, digits), kTimesWidth)) + 5;
  numbers_size_ = static_cast<std::size_t>(at - begin) - kNameWidth;
  at = PlaceField(at, PadRightCut(FieldText(record.city, kCityChars), kCityWidth));
  // Only the texts from the log can hold control bytes: fill and digits are never below
  // 20h, so one sweep of a fixed length shows them all as "?"; the line end comes after.
  for (std::size_t i = 0; i < kPlainCopy; ++i) {
    const auto byte = static_cast<unsigned char>(plain_[i]);
    plain_[i] = byte < 0x20 || byte == 0x7f ? '?' : plain_[i];
  }
  at = PlaceText(at, kCrLf);
  size_ = static_cast<std::size_t>(at - begin);
}

std::size_t RowFields::Place(BulletinFormat format, char* out) const {
  switch (format) {
    case BulletinFormat::Ansi: return PlaceColoured<kAnsiCodes>(plain_, numbers_size_, out);
    case BulletinFormat::Avatar: return PlaceColoured<kAvatarCodes>(plain_, numbers_size_, out);
    case BulletinFormat::Ascii: break;
  }
  std::memcpy(out, plain_, kPlainCopy);
  return size_;
}

void RowLine(BulletinFormat format, const CallRecord& record, std::string& out) {
  char row[kMaxRowSize];
  out.append(row, RowFields(record).Place(format, row));
}

std::string FootLines(BulletinFormat format) {
  const FormatCodes& codes = CodesOf(format);
  std::string out;
  AppendHeaderColouredLine(out, codes, kRuleLine);
  if (codes.coloured) AppendLine(out, codes.reset);
  return out;
}

}  // namespace tarnwick
