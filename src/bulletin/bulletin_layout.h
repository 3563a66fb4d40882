#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/short_text.h"
#include "calllog/call_record.h"

namespace tarnwick {

/// The three display formats of a bulletin.
enum class BulletinFormat { Ansi, Ascii, Avatar };

inline constexpr BulletinFormat kBulletinFormats[] = {BulletinFormat::Ansi, BulletinFormat::Ascii,
                                                      BulletinFormat::Avatar};

/// The head of a bulletin: title, version line, column header and rule.
std::string HeadLines(BulletinFormat format, ListKind list, const ShortText& bbs_name);

/// Room for the longest row of any format (86 bytes of text and three colour codes) and
/// the copies of fixed size that place it.
inline constexpr std::size_t kMaxRowSize = 128;

/// One call's row, cut, converted and made safe once, then placed into each format with
/// its colour codes: a pass builds three rows from every record.
class RowFields {
 public:
  explicit RowFields(const CallRecord& record);

  /// Writes the row of `format` to `out`, which has room for kMaxRowSize bytes (all of
  /// which it may overwrite); returns the row's size.
  std::size_t Place(BulletinFormat format, char* out) const;

 private:
  // The row without colour codes: name, the numbers and times, location and line end.
  char plain_[kMaxRowSize];
  std::size_t numbers_size_ = 0;  // from the line column to the location
  std::size_t size_ = 0;
};

/// Appends the row of one call to `out`. The texts from the log reach every caller who
/// reads the bulletin, so their control bytes are shown as "?" rather than sent to
/// the callers' terminals. Only tests and benchmarks call it: the passes place rows
/// with RowFields, which gives the same bytes.
void RowLine(BulletinFormat format, const CallRecord& record, std::string& out);

/// The foot of a bulletin: the closing rule and the colour reset.
std::string FootLines(BulletinFormat format);

}  // namespace tarnwick
