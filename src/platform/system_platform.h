#pragma once

// The platform of a real operating system: the rules every system follows are written
// once here and in system_platform.cc, over the few primitives each system supplies in
// its own file (posix/posix_platform.cc, windows/windows_platform.cc).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/entry_name.h"
#include "platform/platform.h"

namespace tarnwick {

/// How a lock file answered a request for the lock that does not wait.
enum class LockAttempt { Held, Busy, NotOffered, Failed };

/// A lock file, open; closing it releases any lock taken on it.
class LockFile {
 public:
  LockFile() = default;
  LockFile(const LockFile&) = delete;
  LockFile& operator=(const LockFile&) = delete;
  virtual ~LockFile() = default;

  /// Takes the lock of one run at a time on the file without waiting; on Failed, `*error`
  /// says why.
  virtual LockAttempt TryLock(int* error) = 0;
  /// Whether the lock file's name still leads to this file: a name removed or replaced
  /// meanwhile leads a later run to another file, which it would lock as well. Where an
  /// open file's name cannot be taken away, it always does.
  virtual bool StillNamed() { return true; }
  /// Makes the file openable only by those who may write the directory, where the
  /// program may, and by nobody else: a file this run made gets exactly that; one found
  /// there only loses what it gave others, never gains a permission. A failure is no
  /// error, the lock serves either way.
  virtual void Tighten() = 0;
};

/// What a system does in a directory it holds open. Names are checked before they
/// reach here: each is one entry, holding no NUL byte.
class DirectoryPrimitives {
 public:
  virtual ~DirectoryPrimitives() = default;

  /// The system's handle of the directory, for the records of live temporaries.
  virtual std::intptr_t Native() const = 0;
  virtual Expected<DirectoryOwnership> Ownership() = 0;
  virtual bool Exists(const std::string& name) = 0;
  virtual Status OpenReadable(const std::string& name, std::unique_ptr<ReadableFile>* file) = 0;
  virtual std::optional<EntryIdentity> Identify(const std::string& name, bool follow_link) = 0;
  virtual std::vector<std::string> Names() = 0;
  virtual std::optional<EntryAttributes> Inspect(const std::string& name) = 0;
  virtual Status ReplaceError(const std::string& name) = 0;
  /// Creates `name` exclusively, never through a link, for its owner alone, and marks
  /// `slot` live in the same step. Called with the TemporariesGuard held.
  virtual Status CreateExclusive(const std::string& name, struct LiveTemporary* slot,
                              std::unique_ptr<WritableFile>* file) = 0;
  virtual Status Rename(const std::string& from, const std::string& to) = 0;
  virtual Status Remove(const std::string& name) = 0;
  /// Gives the entry `existing` the further name `name`, made exclusively; 0 with
  /// `*kept` false where there is no entry `existing` or the file system keeps no
  /// second names.
  virtual Status Link(const std::string& existing, const std::string& name, bool* kept) = 0;
  virtual Status Sync() = 0;
  /// Opens the existing lock file `name`, never through a link, not waiting on what is
  /// not a regular file, and refusing it (kLockFileNotRegular, kLockFileLinked,
  /// kLockFileNotEmpty) unchanged when it is not this program's.
  virtual Status OpenLockFile(const std::string& name, std::unique_ptr<LockFile>* file) = 0;
  /// Creates the lock file `name` exclusively, for those who may write the directory.
  virtual Status CreateLockFile(const std::string& name, std::unique_ptr<LockFile>* file) = 0;
  /// The error that creating an entry here would fail with for this user; 0 when none.
  virtual Status WriteAccess() = 0;
};

/// Error numbers of the system that the shared rules need to tell apart.
struct SystemErrors {
  int invalid_name;    // a name the system cannot be given
  int too_many_files;  // no room to record another temporary
};

/// The platform of a real system: what Platform asks of the files of a directory is
/// decided here, once; the derived class of each system supplies the primitives.
class SystemPlatform : public Platform {
 public:
  explicit SystemPlatform(SystemErrors errors) : errors_(errors) {}

  Status OpenDirectory(const std::string& path, std::unique_ptr<DirectoryHandle>* directory) final;
  Status OpenDirectoryToRead(const std::string& path, std::unique_ptr<DirectoryHandle>* directory) final;

  /// Whether an error says an entry of that name already exists.
  virtual bool MeansExists(int error) = 0;
  /// Whether an error of a replace (or of its check) may be another program's open
  /// handle on the file, gone a moment later.
  virtual bool MeansBusy(int error) = 0;
  /// The bytes that begin a character of two bytes in the names of this system; none
  /// where names are UTF-8 or of a single-byte set.
  virtual const LeadBytes& NameLeadBytes() = 0;

 protected:
  virtual Status OpenDirectoryAt(const std::string& path, std::unique_ptr<DirectoryPrimitives>* directory) = 0;
  virtual Status OpenDirectoryToReadAt(const std::string& path, std::unique_ptr<DirectoryPrimitives>* directory) = 0;
  /// A number that differs between processes started at the same moment.
  virtual std::uint32_t ProcessNumber() = 0;

 private:
  int Hold(const std::string& path, bool to_read, std::unique_ptr<DirectoryHandle>* directory);

  SystemErrors errors_;
};

}  // namespace tarnwick
