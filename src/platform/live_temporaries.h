#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace tarnwick {

// The temporary files this process has made and not yet put in place or removed, for
// the code that runs when the process is ended from outside: a signal handler on POSIX,
// the console control handler on Windows. That code may not allocate or wait for a lock
// that the interrupted code holds, so the records live in fixed slots, and the list
// must be kept in self-consistent states at all times.
//
// A slot moves through these states, each change made with TemporariesGuard held:
//
//   free --Claim--> claimed --Publish--> live --Release--> free
//                      \-------------Release-------------/  (the create failed)
//
// A slot is claimed before its file is created, so nothing can fail between creating
// a file and recording it; it turns live in the same guarded step that created the
// file. The ending code reads only live slots, and they are never half written.
struct LiveTemporary {
  /// Read by the ending code: the other fields are complete and the file exists.
  volatile std::sig_atomic_t live = 0;
  bool claimed = false;
  std::intptr_t directory = 0;  // the system's handle of the directory the file is in
  char name[272] = {};          // NUL-terminated; the longest name a directory holds, and more
};

/// How many temporary files the process can have at once: the most bulletins one pass
/// writes, which src/bulletin/bulletin_pass.cc holds to the bulletin table (this layer
/// cannot see it), so that a bulletin more or fewer fails to compile until this follows.
inline constexpr std::size_t kTemporarySlots = 3;

/// The longest name a slot records.
inline constexpr std::size_t kMostTemporaryNameBytes = sizeof LiveTemporary::name - 1;

/// Holds off the ending code while slots and the files they record change together.
/// Made by each system in its own way (a signal mask; a critical section); may nest.
class TemporariesGuard {
 public:
  TemporariesGuard();
  ~TemporariesGuard();
  TemporariesGuard(const TemporariesGuard&) = delete;
  TemporariesGuard& operator=(const TemporariesGuard&) = delete;
};

/// A free slot, now claimed; nothing when all are taken or `name` does not fit. Called
/// with the guard held.
LiveTemporary* ClaimTemporarySlot(std::string_view name);
/// Records that the file of a claimed slot exists. Called with the guard held.
void PublishTemporary(LiveTemporary* slot, std::intptr_t directory);
/// Frees a slot, claimed or live. Called with the guard held.
void ReleaseTemporarySlot(LiveTemporary* slot);
/// The live slot of `name` in `directory`; nothing when there is none.
LiveTemporary* FindLiveTemporary(std::intptr_t directory, std::string_view name);
/// Every slot, for the ending code.
std::span<LiveTemporary> TemporarySlots();

}  // namespace tarnwick
