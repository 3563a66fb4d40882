// What a power cut leaves of the files of the fake platform, from what it recorded of
// the disk (FakePlatform::RecordDisk): as SQLite's crash tests do with a file system
// that forgets what was not made durable.

#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "fake_platform.h"

namespace tarnwick {

/// What of the work not made durable a cut keeps. A file's data is durable once the
/// file was synced, a directory's entries (creations, renames, removals in it) once the
/// directory was.
enum class CutModel {
  /// Nothing that was not made durable.
  UnsyncedLost,
  /// Every entry as it was, but of each file only its synced data: a file whose data
  /// never reached the disk comes back empty...
  EntriesKeptDataEmpty,
  /// ... or as long as it was, zero-filled past what was synced.
  EntriesKeptDataZeroed,
  /// Each write, creation, rename and removal not made durable kept or lost at random.
  RandomSubsetKept,
};

std::string_view NameOf(CutModel model);

/// The files of `fake` as the disk holds them after a cut right after its first `calls`
/// failable calls; `seed` chooses what RandomSubsetKept keeps.
std::map<std::string, FakePlatform::File> AfterPowerCut(const FakePlatform& fake, int calls, CutModel model,
                                                        std::uint32_t seed = 0);

}  // namespace tarnwick
