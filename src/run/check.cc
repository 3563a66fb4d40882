#include "run/check.h"

#include <memory>
#include <type_traits>

#include "bulletin/bulletin_directory.h"
#include "bulletin/bulletin_table.h"
#include "platform/entry_name.h"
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

// What the run's opening of the directory, its lock and its first bulletin would meet;
// the directory, when it could be opened.
std::unique_ptr<DirectoryHandle> CheckBulletinDirectory(Files& files, Process& process, CheckFindings& findings) {
  const std::string& path = findings.settings.OutputDir;
  std::string lock_file = path;
  lock_file += kLockFileName;
  std::unique_ptr<DirectoryHandle> directory;
  if (const int error = files.OpenDirectory(path, &directory)) {
    EndWith(findings, MessageExit{Message::MsgNoPath, path, error, path});
    return nullptr;
  }
  findings.directory_opened = true;
  // As a run does before its lock: what follows is then looked at as that user.
  const std::string user = process.UserName();
  if (const Status became = BecomeBulletinDirectoryOwner(process, *directory); became.Failed()) {
    if (became.Operation() == "stat") {
      EndWith(findings, MessageExit{Message::MsgNoPath, path, became, path});
    } else {
      EndWith(findings, RuntimeErrorExit{became, std::string(became.Operation()), path});
    }
    return nullptr;
  }
  if (process.UserName() != user) {
    findings.runs_as = process.UserName();
    findings.runs_as_home_owner = false;
  }
  findings.lock_error = directory->ProbeLock(&findings.lock);
  findings.writable_error = directory->CheckWritable();
  // A run opens the lock file first, making it where there is none, then the first bulletin.
  if (LockFailureIsTheDirectorys(process, findings.lock_error, findings.writable_error)) {
    EndWith(findings, MessageExit{Message::MsgNoPath, path, findings.writable_error, path});
  } else if (findings.lock_error != 0) {
    EndWith(findings, MessageExit{Message::MsgNoPath, path, findings.lock_error, lock_file});
  } else if (findings.writable_error != 0) {
    // Making the lock file would fail, for want of permission the directory's fault.
    const bool directorys = directory->EntryExists(kLockFileName) || process.MeansNoPermission(findings.writable_error);
    EndWith(findings, MessageExit{Message::MsgNoPath, path, findings.writable_error, directorys ? path : lock_file});
  }
  return directory;
}

// What finishing each bulletin would meet, in the order the passes finish them: the old
// bulletin's ACL that cannot be read, its group that this user cannot give a file, an
// entry in its place that no file can replace.
void CheckBulletinPlaces(Process& platform, DirectoryHandle& directory, CheckFindings& findings) {
  for (const Bulletin& bulletin : kBulletins) {
    const std::string target = LocateName(directory, bulletin.file_name);
    const std::string file = directory.Path() + target;
    const std::optional<EntryAttributes> old = directory.InspectEntry(target);
    if (old && old->regular_file) {
      if (old->access_control_error != 0) {
        return EndWith(findings, RuntimeErrorExit{old->access_control_error, "getfacl", file});
      }
      if (const int error = platform.CheckOwnershipKept(*old)) return EndWith(findings, RuntimeErrorExit{error, "chown", file});
    }
    if (const int error = directory.CheckReplaceable(target)) {
      return EndWith(findings, RuntimeErrorExit{error, "rename", file});
    }
  }
}

void CheckCallLog(DirectoryHandle& home, CheckFindings& findings) {
  findings.log_path = CallLogPath(home);
  try {
    CallLog log = OpenCallLog(home);
    findings.survey = SurveyCallLog(log, findings.settings.Listed);
    log.Close();
    findings.log_read = true;
  } catch (const MessageExit& exit) {
    EndWith(findings, exit);
  } catch (const RuntimeErrorExit& error) {
    EndWith(findings, error);
  }
}

}  // namespace

CheckFindings CheckWhatARunWouldDo(Files& files, Process& process) {
  CheckFindings findings;
  std::unique_ptr<DirectoryHandle> home;
  const std::string user = process.UserName();
  try {
    findings.settings = GatherSettings(files, process, &home);
    findings.settings_read = true;
    if (process.UserName() != user) findings.runs_as = process.UserName();
  } catch (const MessageExit& exit) {
    findings.message = exit;
    return findings;
  } catch (const RuntimeErrorExit& error) {
    findings.runtime_error = error;
    return findings;
  }
  const std::unique_ptr<DirectoryHandle> directory = CheckBulletinDirectory(files, process, findings);
  // Looked at even when the run would not get so far: the sysop learns of both.
  CheckCallLog(*home, findings);
  // A run reads the log before it finishes the first bulletin.
  if (directory) CheckBulletinPlaces(process, *directory, findings);
  return findings;
}

}  // namespace tarnwick
