// The program's formats and lists as the hand-made bytes know them: a new one fails to
// compile here until the expectations learn it.

#pragma once

#include "bulletin/bulletin_layout.h"
#include "calllog/call_record.h"
#include "expected_bulletin.h"

namespace tarnwick {

// The hand-made bytes a bulletin of the program's `format` is checked against.
inline by_hand::Fmt HandMadeFormatOf(BulletinFormat format) {
  switch (format) {
    case BulletinFormat::Ansi: return by_hand::Fmt::Ansi;
    case BulletinFormat::Ascii: return by_hand::Fmt::Ascii;
    case BulletinFormat::Avatar: return by_hand::Fmt::Avatar;
  }
  return by_hand::Fmt::Ascii;
}

// Whether the hand-made bytes of the program's `list` are those of the mail-system calls.
inline bool IsNodesList(ListKind list) {
  switch (list) {
    case ListKind::Nodes: return true;
    case ListKind::Humans: return false;
  }
  return false;
}

}  // namespace tarnwick
