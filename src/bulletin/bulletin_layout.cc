#include "bulletin/bulletin_layout.h"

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

// Appends a field of log text, its control bytes (00h-1Fh, 7Fh) shown as "?".
void AppendShown(std::string& out, const FieldCut& cut) {
  const std::size_t start = out.size() + cut.left_fill;
  AppendField(out, cut, ' ');
  for (std::size_t i = start; i < start + cut.text.size(); ++i) {
    const auto c = static_cast<unsigned char>(out[i]);
    if (c < 0x20 || c == 0x7f) out[i] = '?';
  }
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

void RowLine(BulletinFormat format, const CallRecord& record, std::string& out) {
  const FormatCodes& codes = CodesOf(format);
  out.append(codes.name);
  AppendShown(out, PadRightCut(FieldText(record.name, kNameChars), 22));
  out.append(codes.bold);
  out.append(LongToText(record.line).View()).append("   ");
  AppendField(out, PadLeftCut(LongToText(record.baud).View(), 5), ' ');
  out.append("00");
  AppendShown(out, PadLeftCut(FieldText(record.logon, kTimeChars), 6));
  AppendShown(out, PadLeftCut(FieldText(record.logoff, kTimeChars), 6));
  AppendField(out, PadLeftCut(LongToText(record.times).View(), 6), ' ');
  out.append("     ").append(codes.location);
  AppendShown(out, PadRightCut(FieldText(record.city, kCityChars), 23));
  out.append(kCrLf);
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
