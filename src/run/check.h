#pragma once

#include <optional>
#include <string>

#include "base/run_end.h"
#include "base/run_settings.h"
#include "calllog/call_log_survey.h"
#include "platform/platform.h"

namespace tarnwick {

/// What `tarnwick --check` found: what a run would read and how it would end, looked
/// at without writing anything (no bulletin, no temporary, no lock file, nothing swept).
struct CheckFindings {
  bool settings_read = false;
  RunSettings settings;
  /// Whose run a root run would be, when it would not stay root's: the user, and whether
  /// as the owner of the BBS home or of the bulletin directory. Empty otherwise.
  std::string runs_as;
  bool runs_as_home_owner = true;
  /// The bulletin directory, once the settings were read.
  bool directory_opened = false;
  int writable_error = 0;  // 0: this user may make files there
  LockProbe lock = LockProbe::Free;
  int lock_error = 0;  // 0: the lock file, where there is one, could be opened
  /// The call log, once the settings were read.
  std::string log_path;
  bool log_read = false;
  CallLogSurvey survey;
  /// How a run would end before it wrote the six bulletins: the first of these that
  /// it would meet; neither when it would write them.
  std::optional<MessageExit> message;
  std::optional<RuntimeErrorExit> runtime_error;

  bool RunWouldWrite() const { return !message && !runtime_error; }
};

/// Reads the settings, the bulletin directory and the call log as a run would, in its
/// order and its bounded memory, and writes nothing.
CheckFindings CheckWhatARunWouldDo(Files& files, Process& process);

}  // namespace tarnwick
