#pragma once

#include <optional>

#include "base/run_settings.h"
#include "bulletin/bulletin_layout.h"
#include "calllog/call_log.h"
#include "calllog/call_log_survey.h"
#include "platform/platform.h"

namespace tarnwick {

/// Writes the bulletins of `list` from the call log into `directory`, puts them in
/// place and syncs the directory. When the run ends before the first of them is put in
/// place, the bulletins of this pass stay as they were. The first pass opens the log
/// in the BBS home `home` into `log`; a later one reads the same file again from its
/// start, and the pass of the table's last list closes it. Returns how many of the
/// records it read do not look like calls.
UnlikeCalls RunPass(Process& platform, DirectoryHandle& home, DirectoryHandle& directory, std::optional<CallLog>& log,
                    ListKind list, const RunSettings& settings);

}  // namespace tarnwick
