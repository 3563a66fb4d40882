#include "run/check.h"

#include <memory>
#include <type_traits>

#include "platform/temporary_name.h"
#include "run/settings.h"

namespace tarnwick {
namespace {

// Keeps the first way a run would end: a run stops at it and meets no other.
template <typename Exit>
void EndWith(CheckFindings& findings, const Exit& exit) {
  if (!findings.RunWouldWrite()) return;
  if constexpr (std::is_same_v<Exit, MessageExit>) {
    findings.message = exit;
  } else {
    findings.runtime_error = exit;
  }
}

// What the run's opening of the directory, its lock and its first bulletin would meet.
void CheckBulletinDirectory(Platform& platform, CheckFindings& findings) {
  const std::string& path = findings.settings.OutputDir;
  std::string lock_file = path;
  lock_file += kLockFileName;
  std::unique_ptr<DirectoryHandle> directory;
  if (const int error = platform.OpenDirectory(path, &directory)) {
    return EndWith(findings, MessageExit{Message::MsgNoPath, path, error, path});
  }
  findings.directory_opened = true;
  findings.lock_error = directory->ProbeLock(&findings.lock);
  findings.writable_error = directory->CheckWritable();
  // A run opens the lock file first, making it where there is none, then the first bulletin.
  if (findings.lock_error != 0) {
    EndWith(findings, MessageExit{Message::MsgNoPath, path, findings.lock_error, lock_file});
  } else if (findings.writable_error != 0) {
    const bool lock_file_there = directory->EntryExists(kLockFileName);
    EndWith(findings, MessageExit{Message::MsgNoPath, path, findings.writable_error, lock_file_there ? path : lock_file});
  }
}

void CheckCallLog(DirectoryHandle& home, CheckFindings& findings) {
  findings.log_path = CallLogPath(home);
  try {
    CallLog log = OpenCallLog(home);
    findings.survey = SurveyCallLog(log);
    log.Close();
    findings.log_read = true;
  } catch (const MessageExit& exit) {
    EndWith(findings, exit);
  } catch (const RuntimeErrorExit& error) {
    EndWith(findings, error);
  }
}

}  // namespace

CheckFindings CheckWhatARunWouldDo(Platform& platform) {
  CheckFindings findings;
  std::unique_ptr<DirectoryHandle> home;
  try {
    findings.settings = GatherSettings(platform, &home);
    findings.settings_read = true;
  } catch (const MessageExit& exit) {
    findings.message = exit;
    return findings;
  } catch (const RuntimeErrorExit& error) {
    findings.runtime_error = error;
    return findings;
  }
  CheckBulletinDirectory(platform, findings);
  // Looked at even when the run would not get so far: the sysop learns of both.
  CheckCallLog(*home, findings);
  return findings;
}

}  // namespace tarnwick
