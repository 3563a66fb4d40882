#include "bulletin/bulletin_layout.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "base/version.h"
#include "bulletin/bulletin_table.h"
#include "bulletin/text_field.h"
#include "calllog/call_record.h"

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

constexpr const FormatCodes& CodesOf(BulletinFormat format) {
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

std::size_t LongestWholeBoardName() {
  std::size_t longest = kScreenWidth;
  for (const Bulletin& bulletin : kBulletins) {
    const std::size_t before = CodesOf(bulletin.format).bold.size() + WordsOf(bulletin.list).title.size();
    longest = std::min(longest, kScreenWidth - before);
  }
  return longest;
}

std::string_view FormatWords(BulletinFormat format) {
  switch (format) {
    case BulletinFormat::Ansi: return "ANSI";
    case BulletinFormat::Ascii: return "plain text";
    case BulletinFormat::Avatar: return "AVATAR";
  }
  return {};
}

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

// The widths of the row's columns.
constexpr std::uint8_t kName = RowFields::kNameWidth;
constexpr std::uint8_t kRate = RowFields::kRateWidth;
constexpr std::uint8_t kTime = RowFields::kTimeWidth;
constexpr std::uint8_t kTimes = RowFields::kTimesWidth;
constexpr std::uint8_t kLocation = RowFields::kLocationWidth;

constexpr std::size_t kMostCodeSize = [] {
  std::size_t most = 0;
  for (const BulletinFormat format : kBulletinFormats) {
    const FormatCodes& codes = CodesOf(format);
    for (const std::string_view code : {codes.name, codes.bold, codes.location}) {
      most = code.size() > most ? code.size() : most;
    }
  }
  return most;
}();
static_assert(3 * kMostCodeSize + kName + RowFields::kMostLineToGapSize + kLocation + kCrLf.size() <= kMaxRowSize);

char* PlaceText(char* at, std::string_view text) {
  std::memcpy(at, text.data(), text.size());
  return at + text.size();
}

char* PlaceFill(char* at, std::size_t count) {
  std::memset(at, ' ', count);
  return at + count;
}

// A field the program makes (digits), which holds no control byte.
char* PlaceMadeField(char* at, const FieldCut& cut) {
  return PlaceFill(PlaceText(PlaceFill(at, cut.left_fill), cut.text), cut.right_fill);
}

// A byte of a text from the log as a bulletin shows it: a control byte as "?", so that
// what a caller typed is never sent to the terminals of those who read the bulletin.
char ShownLogByte(char byte) { return IsControlByte(byte) ? '?' : byte; }

// A field of text from the log, each byte through ShownLogByte.
char* PlaceLogField(char* at, const FieldCut& cut) {
  at = PlaceFill(at, cut.left_fill);
  for (const char byte : cut.text) *at++ = ShownLogByte(byte);
  return PlaceFill(at, cut.right_fill);
}

// The code strings are constants here, so every copy of one has a size known when compiling.
template <const FormatCodes& kCodes>
std::size_t PlaceRow(const char (&name)[kName], std::string_view line_to_gap, const char (&location)[kLocation],
                     char* out) {
  char* at = PlaceText(out, kCodes.name);
  at = PlaceText(at, {name, kName});
  at = PlaceText(at, kCodes.bold);
  at = PlaceText(at, line_to_gap);
  at = PlaceText(at, kCodes.location);
  at = PlaceText(at, {location, kLocation});
  at = PlaceText(at, kCrLf);
  return static_cast<std::size_t>(at - out);
}

}  // namespace

// Each column from its field: the texts of the log (name, log-on, log-off, location)
// through PlaceLogField, the numbers as digits the row makes.
RowFields::RowFields(const CallRecord& record) {
  PlaceLogField(name_, PadRightCut(FieldText(record.name, kNameChars), kName));
  PlaceLogField(location_, PadRightCut(FieldText(record.city, kCityChars), kLocation));

  char digits[kDecimalRoom];
  char* at = line_to_gap_;
  at = PlaceMadeField(at, {DecimalText(record.line, digits), 0, kLineGap});
  at = PlaceMadeField(at, PadLeftCut(DecimalText(record.baud, digits), kRate));
  at = PlaceText(at, "00");
  at = PlaceLogField(at, PadLeftCut(FieldText(record.logon, kTimeChars), kTime));
  at = PlaceLogField(at, PadLeftCut(FieldText(record.logoff, kTimeChars), kTime));
  at = PlaceMadeField(at, PadLeftCut(DecimalText(record.times, digits), kTimes));
  at = PlaceFill(at, kLocationGap);
  line_to_gap_size_ = static_cast<std::size_t>(at - line_to_gap_);
}

std::size_t RowFields::Place(BulletinFormat format, char* out) const {
  const std::string_view line_to_gap(line_to_gap_, line_to_gap_size_);
  switch (format) {
    case BulletinFormat::Ansi: return PlaceRow<kAnsiCodes>(name_, line_to_gap, location_, out);
    case BulletinFormat::Ascii: return PlaceRow<kAsciiCodes>(name_, line_to_gap, location_, out);
    case BulletinFormat::Avatar: return PlaceRow<kAvatarCodes>(name_, line_to_gap, location_, out);
  }
  return 0;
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
