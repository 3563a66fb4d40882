#pragma once

#include <array>

#include "base/run_settings.h"
#include "bulletin/bulletin_file.h"
#include "bulletin/bulletin_layout.h"
#include "calllog/call_record.h"
#include "platform/platform.h"

namespace tarnwick {

/// The three bulletins of one list, in the order Ansi, Ascii, Avatar.
struct BulletinSet {
  std::array<BulletinFile, 3> files;
};

/// Writes the three bulletins of `list` from the call log, puts them in place and syncs
/// the directory. When the run ends before the first of them is put in place, the
/// bulletins of this pass stay as they were.
void RunPass(Platform& platform, ListKind list, const RunSettings& settings);

}  // namespace tarnwick
