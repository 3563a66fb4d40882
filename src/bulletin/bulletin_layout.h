#pragma once

#include <string>
#include <string_view>

#include "calllog/call_record.h"
#include "base/short_text.h"

namespace tarnwick {

/// The three display formats of a bulletin.
enum class BulletinFormat { Ansi, Ascii, Avatar };

inline constexpr BulletinFormat kBulletinFormats[] = {BulletinFormat::Ansi, BulletinFormat::Ascii,
                                                      BulletinFormat::Avatar};

/// The file name of a list's bulletin in a format, in lower case ("lastnod.ans").
std::string_view BulletinFileName(BulletinFormat format, ListKind list);

/// The head of a bulletin: title, version line, column header and rule.
std::string HeadLines(BulletinFormat format, ListKind list, const ShortText& bbs_name);

/// Appends the row of one call to `out`. The texts from the log reach every caller who
/// reads the bulletin, so their control bytes are shown as "?" rather than sent to
/// the callers' terminals.
void RowLine(BulletinFormat format, const CallRecord& record, std::string& out);

/// The foot of a bulletin: the closing rule and the colour reset.
std::string FootLines(BulletinFormat format);

}  // namespace tarnwick
