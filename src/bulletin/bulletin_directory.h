#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace tarnwick {

/// Whether `name` is one of the temporary files that the passes write a bulletin into
/// before it takes the bulletin's place: "." + bulletin name + "-" + 8 letters or
/// digits + ".tmp".
bool IsBulletinTemporary(std::string_view name);

/// Takes the lock of one run at a time on the bulletin directory `directory`, waiting for
/// a run that holds it, and removes the temporary files that killed runs left there.
/// Where the file system offers no lock the result is empty and nothing is removed, since
/// another run may be writing them. A lock file that cannot be made ends the run with
/// MsgNoPath: the directory cannot be written.
std::unique_ptr<DirectoryLock> LockBulletinDirectory(Platform& platform, const std::string& directory);

}  // namespace tarnwick
