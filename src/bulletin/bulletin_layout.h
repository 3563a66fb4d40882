#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/short_text.h"
#include "calllog/call_record.h"

namespace tarnwick {

/// The display formats of a bulletin.
enum class BulletinFormat { Ansi, Ascii, Avatar };

/// Every format, for what goes through them all; the bulletin table checks that each
/// format it names is here.
inline constexpr BulletinFormat kBulletinFormats[] = {BulletinFormat::Ansi, BulletinFormat::Ascii,
                                                      BulletinFormat::Avatar};

/// The longest board name that every bulletin's title shows whole; the title of a
/// longer one is cut, at both ends, to the screen's width.
std::size_t LongestWholeBoardName();

/// What a format is called on the usage screen ("ANSI", "plain text").
std::string_view FormatWords(BulletinFormat format);

/// The head of a bulletin: title, version line, column header and rule.
std::string HeadLines(BulletinFormat format, ListKind list, const ShortText& bbs_name);

/// Room for the longest row of any format: its columns and three colour codes.
inline constexpr std::size_t kMaxRowSize = 128;

/// One call's row: its columns cut and made safe once, then placed into each format
/// with that format's colour codes, so that a pass builds one row for each of its
/// bulletins from every record.
class RowFields {
 public:
  explicit RowFields(const CallRecord& record);

  /// Writes the row of `format` to `out`, which has room for kMaxRowSize bytes, and
  /// nothing past the row's end; returns the row's size.
  std::size_t Place(BulletinFormat format, char* out) const;

  static constexpr std::size_t kNameWidth = 22;
  static constexpr std::size_t kLineGap = 3;    // spaces after the line's digits
  static constexpr std::size_t kRateWidth = 5;  // the rate's hundreds, then "00"
  static constexpr std::size_t kTimeWidth = 6;  // log-on and log-off
  static constexpr std::size_t kTimesWidth = 6;
  static constexpr std::size_t kLocationGap = 5;
  static constexpr std::size_t kLocationWidth = 23;
  /// The line column is as wide as its digits: at most six ("-32768").
  static constexpr std::size_t kMostLineToGapSize =
      6 + kLineGap + kRateWidth + 2 + 2 * kTimeWidth + kTimesWidth + kLocationGap;

 private:
  // A colour code stands in front of each of these three stretches of the row.
  char name_[kNameWidth];  // the name from the log, cut and filled
  // The line, rate, log-on and log-off times, times and the gap before the location.
  char line_to_gap_[kMostLineToGapSize];
  std::size_t line_to_gap_size_ = 0;
  char location_[kLocationWidth];  // the location from the log, cut and filled
};

/// Appends the row of one call to `out`. The texts from the log reach every caller who
/// reads the bulletin, so their control bytes are shown as "?" rather than sent to
/// the callers' terminals. Only tests and benchmarks call it: the passes place rows
/// with RowFields, which gives the same bytes.
void RowLine(BulletinFormat format, const CallRecord& record, std::string& out);

/// The foot of a bulletin: the closing rule and the colour reset.
std::string FootLines(BulletinFormat format);

}  // namespace tarnwick
