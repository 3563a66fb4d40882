#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace tarnwick {

/// Whether `name` is one of the temporary files that the passes write a bulletin into
/// before it takes the bulletin's place: "." + bulletin name + "-" + 8 letters or
/// digits + ".tmp".
bool IsBulletinTemporary(std::string_view name);

/// How long a run waits for another that holds the lock of the bulletin directory.
inline constexpr std::chrono::seconds kLockWait{60};

/// The bulletin directory of a run, opened once: every bulletin of the run is written
/// in this directory, whatever its path names later.
struct BulletinDirectory {
  std::unique_ptr<DirectoryHandle> handle;
  std::unique_ptr<DirectoryLock> lock;  // empty where the file system offers no lock
};

/// Whether a lock file that could not be opened or made (`lock_error`) is the fault of
/// the directory, which this user may not write (`writable_error`, as CheckWritable
/// gives it): the reason then names the directory, whose cure it gives.
bool LockFailureIsTheDirectorys(Process& platform, int lock_error, int writable_error);

/// Where the run is root's (its home is root's alone) and the bulletin directory, held,
/// another user's, becomes that user before anything is made there, so that the lock
/// file and the bulletins are that user's, as the user's own runs make them and go on
/// replacing them. Returns success, or the error at the step that failed ("stat",
/// "setgroups", "setgid", "setuid").
Status BecomeBulletinDirectoryOwner(Process& platform, DirectoryHandle& directory);

/// Opens the bulletin directory `path`, takes its lock of one run at a time, waiting up
/// to kLockWait for a run that holds it, and removes the temporary files that killed
/// runs left there. Where the file system offers no lock nothing is removed, since
/// another run may be writing them. A directory that cannot be opened, or a lock file
/// that cannot be made, ends the run with MsgNoPath; a lock held all the wait, with
/// MsgLockBusy; a step of becoming its owner that failed, with a run-time error there.
BulletinDirectory OpenBulletinDirectory(Files& files, Process& process, const std::string& path,
                                        std::chrono::milliseconds lock_wait = kLockWait);

}  // namespace tarnwick
