#pragma once

#include <cstddef>
#include <cstdint>

#include "calllog/call_log.h"

namespace tarnwick {

/// Of the records read, how many do not look like calls of this BBS (LooksLikeACall).
struct UnlikeCalls {
  std::uint64_t records = 0;
  std::uint64_t unlike = 0;

  void Count(const CallRecord& record) {
    ++records;
    if (!LooksLikeACall(record)) ++unlike;
  }
  /// Most of them: another kind of log, or no log at all, rather than a few damaged records.
  bool Most() const { return unlike * 2 > records; }
};

/// What a call log holds, counted in one walk as a run reads it.
struct CallLogSurvey {
  std::uint64_t nodes = 0;   // whole records of mail-system calls
  std::uint64_t humans = 0;  // whole records of human callers
  /// Whole records that do not look like calls of this BBS (LooksLikeACall), and the
  /// byte offset of the first of them.
  std::uint64_t unlike_calls = 0;
  std::uint64_t first_unlike_offset = 0;
  UnlikeCalls Unlike() const { return {nodes + humans, unlike_calls}; }
  std::size_t partial_bytes = 0;  // after the last whole record, left by a run
  std::uint64_t hidden = 0;       // whole records of calls whose name is hidden
};

/// Walks `log` from where it stands to its end; a read that fails ends the run with the
/// run-time error a pass would give.
CallLogSurvey SurveyCallLog(CallLog& log, const ListedCalls& listed = {});

}  // namespace tarnwick
