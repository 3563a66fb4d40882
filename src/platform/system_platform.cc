#include "platform/system_platform.h"

#include <chrono>
#include <random>
#include <thread>

#include "platform/live_temporaries.h"
#include "platform/temporary_name.h"

namespace tarnwick {
namespace {

// A name holding a NUL byte would reach the system cut at that byte, naming another file.
bool Unrepresentable(std::string_view text) { return text.find('\0') != std::string_view::npos; }


// How often a run waiting for the lock asks again.
constexpr std::chrono::milliseconds kLockPoll{50};

// A bulletin that another program holds open, a BBS node showing it to a caller, is
// busy for a moment only: a replace refused as busy, and its check, are asked again
// after pauses that double, less than a second in all, before the error counts.
constexpr std::chrono::milliseconds kBusyFirstPause{50};
constexpr std::chrono::milliseconds kBusyMostPauses{1000};

template <typename Attempt>
int RetriedWhileBusy(SystemPlatform& platform, Attempt attempt) {
  std::chrono::milliseconds paused{0};
  for (std::chrono::milliseconds pause = kBusyFirstPause;; pause *= 2) {
    const int error = attempt();
    if (error == 0 || !platform.MeansBusy(error) || paused + pause > kBusyMostPauses) return error;
    std::this_thread::sleep_for(pause);
    paused += pause;
  }
}

// Names of temporary files need to differ between runs more than to be unpredictable:
// they are created exclusively, never through a link. Unlike std::random_device, this
// cannot throw. The address varies with each start where addresses are randomised.
std::minstd_rand::result_type NameSeed(std::uint32_t process) {
  using Seed = std::minstd_rand::result_type;
  const auto wall = std::chrono::system_clock::now().time_since_epoch().count();
  const auto steady = std::chrono::steady_clock::now().time_since_epoch().count();
  const auto address = reinterpret_cast<std::uintptr_t>(&process);
  return static_cast<Seed>(wall) ^ static_cast<Seed>(wall >> 32) ^ static_cast<Seed>(steady) ^
         (static_cast<Seed>(process) << 12) ^ static_cast<Seed>(address >> 4);
}

class SystemLock final : public DirectoryLock {
 public:
  explicit SystemLock(std::unique_ptr<LockFile> file) : file_(std::move(file)) {}

 private:
  std::unique_ptr<LockFile> file_;
};

class SystemDirectory final : public DirectoryHandle {
 public:
  SystemDirectory(SystemPlatform& platform, SystemErrors errors, std::string path,
                  std::unique_ptr<DirectoryPrimitives> os, std::uint32_t process)
      : platform_(platform), errors_(errors), path_(std::move(path)), os_(std::move(os)),
        random_(NameSeed(process)) {}

  const std::string& Path() const override { return path_; }
  Expected<DirectoryOwnership> Ownership() override { return os_->Ownership(); }

  // A name inside a directory handle is one entry: a separator would reach another
  // place. Separators are characters: in a double-byte set, the second byte of another
  // character may have the backslash's value.
  bool NotOneEntry(std::string_view name) {
    return name.empty() || Unrepresentable(name) || HoldsSeparatorCharacter(name, "/\\", platform_.NameLeadBytes()) ||
           name == "." || name == "..";
  }

  bool EntryExists(std::string_view name) override { return !NotOneEntry(name) && os_->Exists(std::string(name)); }
  std::vector<std::string> ListNames() override { return os_->Names(); }
  std::optional<EntryAttributes> InspectEntry(std::string_view name) override {
    if (NotOneEntry(name)) return std::nullopt;
    return os_->Inspect(std::string(name));
  }
  Status OpenForReading(std::string_view name, std::unique_ptr<ReadableFile>* file) override {
    if (name != "." && NotOneEntry(name)) return errors_.invalid_name;
    return os_->OpenReadable(std::string(name), file);
  }
  std::optional<EntryIdentity> Identify(std::string_view name, bool follow_link) override {
    if (name != "." && NotOneEntry(name)) return std::nullopt;
    return os_->Identify(std::string(name), follow_link);
  }
  Status CheckReplaceable(std::string_view name) override {
    if (NotOneEntry(name)) return errors_.invalid_name;
    const std::string entry(name);
    return RetriedWhileBusy(platform_, [&] { return os_->ReplaceError(entry); });
  }

  Status CreateTemporary(std::string_view stem, std::unique_ptr<WritableFile>* file) override {
    if (NotOneEntry(stem)) return errors_.invalid_name;
    // A temporary's name fits wherever its target's does: a long stem is cut, between
    // two characters.
    const std::string_view fitting =
        CharactersWithin(stem, kMostEntryNameBytes - kTemporaryNameAdds, platform_.NameLeadBytes());
    int error = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
      // Everything that may run out of memory happens before the file exists.
      const std::string candidate = TemporaryCandidate(fitting, random_);
      const TemporariesGuard guard;
      LiveTemporary* slot = ClaimTemporarySlot(candidate);
      if (slot == nullptr) return errors_.too_many_files;
      // Memory running out in the primitive frees the slot too, or a later temporary
      // would find none.
      try {
        error = os_->CreateExclusive(candidate, slot, file);
      } catch (...) {
        ReleaseTemporarySlot(slot);
        throw;
      }
      if (error == 0) return 0;
      ReleaseTemporarySlot(slot);
      if (!platform_.MeansExists(error)) return error;
    }
    return error;
  }
  Status ReplaceFile(std::string_view from, std::string_view to) override {
    if (NotOneEntry(from) || NotOneEntry(to)) return errors_.invalid_name;
    const std::string source(from);
    const std::string target(to);
    // The guard is let go between attempts, so that an ending run is not held off.
    return RetriedWhileBusy(platform_, [&] {
      const TemporariesGuard guard;
      const int error = os_->Rename(source, target);
      if (error == 0) Forget(source);
      return error;
    });
  }
  Status RemoveFile(std::string_view name) override {
    if (NotOneEntry(name)) return errors_.invalid_name;
    const std::string entry(name);
    const TemporariesGuard guard;
    const int error = os_->Remove(entry);
    // Gone either way: nothing left for the ending code to remove.
    if (error == 0 || platform_.MeansMissing(error)) Forget(entry);
    return error;
  }
  Status KeepAside(std::string_view name, std::string_view stem, std::string* aside) override {
    aside->clear();
    if (NotOneEntry(name) || NotOneEntry(stem)) return errors_.invalid_name;
    const std::string entry(name);
    const std::string_view fitting =
        CharactersWithin(stem, kMostEntryNameBytes - kTemporaryNameAdds, platform_.NameLeadBytes());
    int error = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
      const std::string candidate = TemporaryCandidate(fitting, random_);
      bool kept = false;
      error = os_->Link(entry, candidate, &kept);
      if (error == 0) {
        if (kept) *aside = candidate;
        return 0;
      }
      if (!platform_.MeansExists(error)) return error;
    }
    return error;
  }
  Status Sync() override { return os_->Sync(); }

  Status Lock(std::chrono::milliseconds wait, std::unique_ptr<DirectoryLock>* lock) override {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
      std::unique_ptr<LockFile> file;
      // A program that holds the lock file open for its deletion (a sync client) keeps a
      // run, which shares no deletion, from opening it for a moment only.
      if (const int error = RetriedWhileBusy(platform_, [&] { return OpenOrCreateLockFile(&file); })) return error;
      file->Tighten();
      bool held = false;
      if (const int error = WaitForLock(*file, deadline, &held)) return error;
      if (!held) return 0;
      if (file->StillNamed()) {
        *lock = std::make_unique<SystemLock>(std::move(file));
        return 0;
      }
      // Removed while this run waited: a later run may hold the file the name leads to now.
      if (std::chrono::steady_clock::now() >= deadline) return kLockStillHeld;
    }
  }

  Status CheckWritable() override { return os_->WriteAccess(); }

  Status ProbeLock(LockProbe* probe) override {
    *probe = LockProbe::Free;
    std::unique_ptr<LockFile> file;
    // No lock file: no run holds the lock, and the first will make it.
    if (const int error = os_->OpenLockFile(std::string(kLockFileName), &file)) {
      return platform_.MeansMissing(error) ? 0 : error;
    }
    int error = 0;
    switch (file->TryLock(&error)) {
      case LockAttempt::Held: return 0;  // given back as `file` closes
      case LockAttempt::Busy: *probe = LockProbe::Held; return 0;
      case LockAttempt::NotOffered: *probe = LockProbe::NotOffered; return 0;
      case LockAttempt::Failed: return error;
    }
    return 0;
  }

 private:
  // Waits until the lock on `file` is held (`*held` set) or the file system turns out to
  // offer none (`*held` left false); returns kLockStillHeld past `deadline`, or the error.
  static int WaitForLock(LockFile& file, std::chrono::steady_clock::time_point deadline, bool* held) {
    for (;;) {
      int error = 0;
      switch (file.TryLock(&error)) {
        case LockAttempt::Held:
          *held = true;
          return 0;
        case LockAttempt::NotOffered:
          return 0;
        case LockAttempt::Failed:
          return error;
        case LockAttempt::Busy:
          break;
      }
      if (std::chrono::steady_clock::now() >= deadline) return kLockStillHeld;
      std::this_thread::sleep_for(kLockPoll);
    }
  }

  // Opening an existing lock file never asks to create it: in a sticky directory the
  // system refuses a creating open of another user's file even when it exists. Between
  // the two steps another run may create it, or remove a stale one: then try again.
  int OpenOrCreateLockFile(std::unique_ptr<LockFile>* file) {
    const std::string name(kLockFileName);
    int error = 0;
    for (int attempt = 0; attempt < 10; ++attempt) {
      error = os_->OpenLockFile(name, file);
      if (!platform_.MeansMissing(error)) return error;
      error = os_->CreateLockFile(name, file);
      if (!platform_.MeansExists(error)) return error;
    }
    return error;
  }

  void Forget(const std::string& name) {
    if (LiveTemporary* slot = FindLiveTemporary(os_->Native(), name)) ReleaseTemporarySlot(slot);
  }

  SystemPlatform& platform_;
  SystemErrors errors_;
  std::string path_;
  std::unique_ptr<DirectoryPrimitives> os_;
  std::minstd_rand random_;
};

}  // namespace

Status SystemPlatform::OpenDirectory(const std::string& path, std::unique_ptr<DirectoryHandle>* directory) {
  return Hold(path, false, directory);
}

Status SystemPlatform::OpenDirectoryToRead(const std::string& path, std::unique_ptr<DirectoryHandle>* directory) {
  return Hold(path, true, directory);
}

int SystemPlatform::Hold(const std::string& path, bool to_read, std::unique_ptr<DirectoryHandle>* directory) {
  if (Unrepresentable(path)) return errors_.invalid_name;
  std::unique_ptr<DirectoryPrimitives> os;
  if (const int error = to_read ? OpenDirectoryToReadAt(path, &os) : OpenDirectoryAt(path, &os)) return error;
  *directory = std::make_unique<SystemDirectory>(*this, errors_, path, std::move(os), ProcessNumber());
  return 0;
}

}  // namespace tarnwick
