#include "bulletin/bulletin_layout.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "bulletin/text_field.h"

namespace tarnwick {
namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::size_t kScreenWidth = 79;
constexpr std::string_view kVersionLine = "Tarnwick v1.02";
constexpr std::string_view kRuleLine =
    "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD"
    "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD"
    "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD"
    "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD";
static_assert(kRuleLine.size() == kScreenWidth);

// The colour codes of a format, one per place they are used.
struct FormatCodes {
  std::string_view bold;      // title, header, line column
  std::string_view header;    // in front of the column header (Ansi) or on a line of its own (Avatar)
  std::string_view name;
  std::string_view location;
  std::string_view reset;     // last line of the foot
};

const FormatCodes& CodesOf(BulletinFormat format) {
  static const FormatCodes kAnsi{"\x1b[0;1m", "\x1b[0;1m\x1b[32m", "\x1b[36m", "\x1b[33m",
                                 "\x1b[0m"};
  static const FormatCodes kAscii{};
  static const FormatCodes kAvatar{"\x16\x01\x0f", "\x16\x01\x0f\x16\x01\x0a", "\x16\x01\x0b",
                                   "\x16\x01\x0e", "\x16\x01\x07"};
  switch (format) {
    case BulletinFormat::Ansi: return kAnsi;
    case BulletinFormat::Avatar: return kAvatar;
    case BulletinFormat::Ascii: break;
  }
  return kAscii;
}

void AppendLine(std::string& out, std::string_view a, std::string_view b = {}) {
  out.append(a).append(b).append(kCrLf);
}

}  // namespace

std::string_view BulletinFileName(BulletinFormat format, ListKind list) {
  const bool nodes = list == ListKind::Nodes;
  switch (format) {
    case BulletinFormat::Ansi: return nodes ? "lastnod.ans" : "lasthum.ans";
    case BulletinFormat::Ascii: return nodes ? "lastnod.asc" : "lasthum.asc";
    case BulletinFormat::Avatar: break;
  }
  return nodes ? "lastnod.avt" : "lasthum.avt";
}

std::string HeadLines(BulletinFormat format, ListKind list, const ShortText& bbs_name) {
  const FormatCodes& codes = CodesOf(format);
  const bool nodes = list == ListKind::Nodes;
  const ShortText title = ShortText(codes.bold) + (nodes ? "Last Mail Calls to " : "Last Callers to ") +
                          bbs_name.View();
  const std::string_view header =
      nodes ? "Node               Line  BaudRate LogOn LogOff Times    Location"
            : "Name               Line  BaudRate LogOn LogOff Times    Location";
  std::string out;
  AppendLine(out, Center(title, kScreenWidth, ' ').View());
  AppendLine(out, Center(ShortText(kVersionLine), kScreenWidth, ' ').View());
  if (format == BulletinFormat::Avatar) {
    AppendLine(out, codes.header);
    AppendLine(out, header);
  } else {
    AppendLine(out, codes.header, header);
  }
  AppendLine(out, kRuleLine);
  return out;
}

namespace {

constexpr std::size_t kNameWidth = 22;
constexpr std::size_t kBaudWidth = 5;
constexpr std::size_t kTimeWidth = 6;
constexpr std::size_t kTimesWidth = 6;
constexpr std::size_t kCityWidth = 23;

// Copies `text` into a field of `width` bytes that `at` has already filled with spaces:
// left-aligned, or right-aligned; a longer text loses its end either way.
char* PlaceLeft(char* at, std::string_view text, std::size_t width) {
  std::memcpy(at, text.data(), std::min(text.size(), width));
  return at + width;
}

char* PlaceRight(char* at, std::string_view text, std::size_t width) {
  if (text.size() >= width) {
    std::memcpy(at, text.data(), width);
  } else {
    std::memcpy(at + width - text.size(), text.data(), text.size());
  }
  return at + width;
}

std::string_view Digits(std::int32_t value, char (&buffer)[16]) {
  const std::to_chars_result end = std::to_chars(buffer, buffer + sizeof buffer, value);
  return {buffer, static_cast<std::size_t>(end.ptr - buffer)};
}

char* PlaceText(char* at, std::string_view text) {
  std::memcpy(at, text.data(), text.size());
  return at + text.size();
}

}  // namespace

RowFields::RowFields(const CallRecord& record) {
  char* const begin = plain_;
  std::memset(begin, ' ', sizeof plain_);
  char digits[16];
  char* at = PlaceLeft(begin, FieldText(record.name, kNameChars), kNameWidth);
  numbers_begin_ = static_cast<std::size_t>(at - begin);
  at = PlaceText(at, Digits(record.line, digits)) + 3;
  at = PlaceRight(at, Digits(record.baud, digits), kBaudWidth);
  at = PlaceText(at, "00");
  at = PlaceRight(at, FieldText(record.logon, kTimeChars), kTimeWidth);
  at = PlaceRight(at, FieldText(record.logoff, kTimeChars), kTimeWidth);
  at = PlaceRight(at, Digits(record.times, digits), kTimesWidth) + 5;
  location_begin_ = static_cast<std::size_t>(at - begin);
  at = PlaceLeft(at, FieldText(record.city, kCityChars), kCityWidth);
  at = PlaceText(at, kCrLf);
  size_ = static_cast<std::size_t>(at - begin);
  // Only the texts from the log can hold control bytes: fill, digits and the line end
  // are never below 20h, so one sweep over the row shows them all as "?".
  for (char* c = begin; c < at - kCrLf.size(); ++c) {
    const auto byte = static_cast<unsigned char>(*c);
    if (byte < 0x20 || byte == 0x7f) *c = '?';
  }
}

std::size_t RowFields::Place(BulletinFormat format, char* out) const {
  if (format == BulletinFormat::Ascii) {
    std::memcpy(out, plain_, size_);
    return size_;
  }
  const FormatCodes& codes = CodesOf(format);
  char* at = PlaceText(out, codes.name);
  at = PlaceText(at, std::string_view(plain_, numbers_begin_));
  at = PlaceText(at, codes.bold);
  at = PlaceText(at, std::string_view(plain_ + numbers_begin_, location_begin_ - numbers_begin_));
  at = PlaceText(at, codes.location);
  at = PlaceText(at, std::string_view(plain_ + location_begin_, size_ - location_begin_));
  return static_cast<std::size_t>(at - out);
}

void RowLine(BulletinFormat format, const CallRecord& record, std::string& out) {
  char row[kMaxRowSize];
  out.append(row, RowFields(record).Place(format, row));
}

std::string FootLines(BulletinFormat format) {
  const FormatCodes& codes = CodesOf(format);
  std::string out;
  if (format == BulletinFormat::Avatar) {
    AppendLine(out, codes.header);
    AppendLine(out, kRuleLine);
  } else {
    AppendLine(out, codes.header, kRuleLine);
  }
  if (format != BulletinFormat::Ascii) AppendLine(out, codes.reset);
  return out;
}

}  // namespace tarnwick
