#include "bulletin/bulletin_directory.h"

#include "base/run_end.h"
#include "bulletin/bulletin_table.h"
#include "platform/temporary_name.h"

namespace tarnwick {
namespace {

bool IsBulletinName(std::string_view name) {
  for (const Bulletin& bulletin : kBulletins) {
    if (name == bulletin.file_name) return true;
  }
  return false;
}

}  // namespace

bool IsBulletinTemporary(std::string_view name) {
  std::string_view stem;
  return HasTemporaryForm(name, &stem) && IsBulletinName(stem);
}

bool LockFailureIsTheDirectorys(Process& platform, int lock_error, int writable_error) {
  return platform.MeansNoPermission(lock_error) && platform.MeansNoPermission(writable_error);
}

Status BecomeBulletinDirectoryOwner(Process& platform, DirectoryHandle& directory) {
  const Status became = platform.BecomeOwnerOf(directory);
  // Root's, and others may write it: the run stays root's, as its home made it, and
  // makes its files there exclusively as everywhere.
  return became.IsOwn() && became.Cause() == kCauseRootsOpenToOthers ? Status() : became;
}

BulletinDirectory OpenBulletinDirectory(Files& files, Process& process, const std::string& path,
                                        std::chrono::milliseconds lock_wait) {
  BulletinDirectory directory;
  if (const int error = files.OpenDirectory(path, &directory.handle)) {
    ShowMessageAndExit(Message::MsgNoPath, path, error, path);
  }
  if (const Status became = BecomeBulletinDirectoryOwner(process, *directory.handle); became.Failed()) {
    if (became.Operation() == "stat") ShowMessageAndExit(Message::MsgNoPath, path, became, path);
    ExitWithRuntimeError(became, became.Operation(), path);
  }
  DirectoryHandle& handle = *directory.handle;
  if (const int error = handle.Lock(lock_wait, &directory.lock)) {
    if (process.MeansNoPermission(error)) {
      if (const int writable = handle.CheckWritable(); LockFailureIsTheDirectorys(process, error, writable)) {
        ShowMessageAndExit(Message::MsgNoPath, path, writable, path);
      }
    }
    std::string lock_file = path;
    lock_file += kLockFileName;
    ShowMessageAndExit(error == kLockStillHeld ? Message::MsgLockBusy : Message::MsgNoPath, path, error, lock_file);
  }
  if (!directory.lock) return directory;
  // Holding the lock, no other run is writing here: these were left by a killed run.
  // One that cannot be removed is left for a later run; this run does not need its place.
  for (const std::string& name : handle.ListNames()) {
    if (IsBulletinTemporary(name)) handle.RemoveFile(name).Ignore();
  }
  return directory;
}

}  // namespace tarnwick
