#pragma once

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fake_console.h"
#include "fake_process.h"
#include "platform/entry_name.h"
#include "platform/platform.h"

namespace tarnwick {

/// What a run asked of the fake platform: of its files, its process and its console.
/// Those of kFailableOps can be made to fail; DropRead and DropWrite record a file
/// destroyed unclosed, WriteBack the hint to start writing a file out.
enum class FakeOp {
  Sharing, Argument, Environment, Exists, List, Inspect,
  Open, Read, Rewind, Size, Seek, CloseRead, DropRead,
  OpenDirectory, OpenDirectoryToRead, Ownership, CheckReplace,
  Create, Write, WriteBack, Chmod, Chown, SetAcl, Sync, CloseWrite, DropWrite,
  Replace, Remove, SyncDirectory, Lock, CheckWritable, ProbeLock, KeepAside,
  SetGroups, SetGid, SetUid,
  WriteConsole, CloseOutput,
};

/// The operations a test can make fail, each call through FakePlatform::Check; every
/// other is only recorded, and the fake stops a test that mixes the two up. The sweeps
/// that fail every call of a run in turn take their calls from here.
inline constexpr FakeOp kFailableOps[] = {
    FakeOp::Open,          FakeOp::Read,   FakeOp::Rewind, FakeOp::Size,      FakeOp::Seek,
    FakeOp::CloseRead,     FakeOp::OpenDirectory, FakeOp::OpenDirectoryToRead, FakeOp::Ownership,
    FakeOp::CheckReplace,  FakeOp::Create, FakeOp::Write,  FakeOp::Chmod,     FakeOp::Chown,
    FakeOp::SetAcl,        FakeOp::Sync,   FakeOp::CloseWrite, FakeOp::Replace, FakeOp::Remove,
    FakeOp::SyncDirectory, FakeOp::Lock,   FakeOp::CheckWritable, FakeOp::ProbeLock,
    FakeOp::KeepAside,     FakeOp::SetGroups, FakeOp::SetGid, FakeOp::SetUid,
    FakeOp::WriteConsole,  FakeOp::CloseOutput,
};

/// Whether `op` is asked of the console, which no disk's fault reaches.
constexpr bool IsConsoleOp(FakeOp op) { return op == FakeOp::WriteConsole || op == FakeOp::CloseOutput; }

constexpr bool IsFailable(FakeOp op) {
  for (const FakeOp failable : kFailableOps) {
    if (failable == op) return true;
  }
  return false;
}

std::string_view NameOf(FakeOp op);

/// One call, with the path it named (a directory's entries by their full names);
/// `second_path` is the target of Replace (the second name of KeepAside). A console
/// call names its stream ("standard output"), and a write's bytes are its `second_path`.
struct FakeCall {
  FakeOp op;
  std::string path;
  std::string second_path;

  friend bool operator==(const FakeCall&, const FakeCall&) = default;
};

std::ostream& operator<<(std::ostream& os, const FakeCall& call);

/// An in-memory platform for tests: files and directories live in plain maps that a
/// test sets up and inspects, and any single failable operation can be made to fail with
/// a chosen error number; the process and the console are those of FakeProcess and
/// FakeConsole, and the calls the process is asked are recorded with those of the files.
/// Paths are whole names ("/bbs/lastcall.bbs"); directories end with "/".
class FakePlatform : public Platform, public FakeProcess, public FakeConsole {
 public:
  /// What an entry is: a regular file, a symbolic link to one (read through, never
  /// written through), or a FIFO, device or socket, which opens to no file.
  enum class Kind { Regular, LinkToFile, Special };
  struct File {
    std::string bytes;
    std::uint32_t mode = 0644;
    std::uint32_t owner = 0;
    std::uint32_t group = 0;
    Kind kind = Kind::Regular;
    std::vector<std::size_t> write_sizes{};  // of each write into the file, in order
    std::string access_control{};            // the ACL, as EntryAttributes holds it
    std::uint64_t inode = 0;                 // which file it is, while the disk is recorded
    int access_control_error = 0;            // why the ACL cannot be read (0: it can)
  };

  /// What reached the disk, in order, while it is recorded: a file created or written,
  /// its data made durable, an entry renamed or removed, a directory's entries made
  /// durable. Each is done by the failable call numbered `call`.
  struct DiskEvent {
    enum Kind { Create, Write, SyncFile, Rename, Remove, SyncDirectory, Link } kind;
    int call;
    std::string path;  // Rename: the entry renamed; Link: the entry; SyncDirectory: the directory
    std::string to;    // Rename: its new name; Link: its second name
    std::uint64_t inode = 0;  // Create, Write, SyncFile
    std::size_t offset = 0;   // Write
    std::string bytes{};      // Write
  };
  /// The fake's temporaries are numbered in turn, from after `number`: a run on files
  /// that another fake left gets names of its own, as a system's random names are.
  void NumberTemporariesAfter(int number) { temporaries_made_ = number; }
  /// From now on what reaches the disk is recorded in `disk_events`; the files there now
  /// are taken as durable, and kept in `disk_start`.
  void RecordDisk();
  std::map<std::string, File> disk_start;
  std::vector<DiskEvent> disk_events;

  /// One injected fault: the `countdown`-th failable call (1 = the first) of `op`, or of
  /// any operation of the files and the process when there is none, whose path contains
  /// `path_part` fails; when `persistent`, so does every later call it matches, as on a
  /// disk gone read-only. It fails with `error`, or throws std::bad_alloc as memory
  /// running out in it would. The console fails only where a fault names its call.
  struct Fault {
    std::optional<FakeOp> op{};
    std::string path_part{};
    int countdown = 1;
    bool persistent = false;
    int error = EIO;
    bool out_of_memory = false;
  };
  void Inject(Fault fault) { faults_.push_back(std::move(fault)); }
  /// The disk mended: no fault is left.
  void ClearFaults() { faults_.clear(); }
  /// Fails the `nth` call (1 = first) of `op` whose path contains `path_part`.
  void FailOn(FakeOp op, int error_number, std::string path_part = "", int nth = 1) {
    Inject({.op = op, .path_part = std::move(path_part), .countdown = nth, .error = error_number});
  }
  /// Makes that call throw std::bad_alloc instead.
  void RunOutOfMemoryOn(FakeOp op, std::string path_part = "", int nth = 1) {
    Inject({.op = op, .path_part = std::move(path_part), .countdown = nth, .out_of_memory = true});
  }

  /// Adds a file, and its directory.
  void AddFile(const std::string& path, std::string bytes, std::uint32_t mode = 0644);
  void AddDirectory(const std::string& directory) { directories.insert(directory); }
  /// Renames the directory `from` to `to` (both ending with "/"), with everything in it;
  /// a directory held open follows it, as a system's handle does.
  void MoveDirectory(const std::string& from, const std::string& to);
  /// Whether a file exists, and its bytes.
  bool HasFile(const std::string& path) const { return files.count(path) != 0; }
  const std::string& Bytes(const std::string& path) const { return files.at(path).bytes; }
  /// Names of the files directly in `directory`.
  std::vector<std::string> FilesIn(const std::string& directory) const;

  // The world a test sets up.
  std::map<std::string, File> files;
  std::set<std::string> directories;
  /// Who owns a directory, and its mode; one not listed is root's, mode 0755.
  std::map<std::string, DirectoryOwnership> directory_ownership;
  /// Whether the file system offers locks; without them Lock holds none.
  bool locks_offered = true;
  /// Whether another run holds the lock for longer than any wait.
  bool lock_busy = false;
  /// The longest wait for the lock the run asked for.
  std::chrono::milliseconds lock_wait{0};
  /// The most bytes one read returns, to exercise short reads.
  std::size_t max_read = std::numeric_limits<std::size_t>::max();
  /// When set, shown each call as it is recorded, before it is carried out.
  std::function<void(const FakeCall&)> watch;

  /// The calls of the files and the process, in order, and how many were failable.
  std::vector<FakeCall> calls;
  int failable_calls = 0;
  /// The calls of the console, apart: they are no part of the run's work on its files.
  std::vector<FakeCall> console_calls;
  /// Whether a DirectoryLock of this platform is alive.
  bool lock_held = false;

  // Files
  Status OpenDirectory(const std::string& path, std::unique_ptr<DirectoryHandle>* directory) override;
  Status OpenDirectoryToRead(const std::string& path, std::unique_ptr<DirectoryHandle>* directory) override;
  /// The fake's disk has no links: one name, one file, whose identity is its name.
  virtual std::optional<EntryIdentity> Identify(const std::string& path);

  // What an open directory of this platform does, by full names of where it is now; a
  // test may override them to watch or change the world between steps.
  virtual bool EntryExists(const std::string& path);
  virtual std::vector<std::string> ListDirectory(const std::string& directory);
  virtual Status OpenForReading(const std::string& path, std::unique_ptr<ReadableFile>* file);
  virtual Expected<DirectoryOwnership> Ownership(const std::string& directory);
  virtual std::optional<EntryAttributes> InspectEntry(const std::string& path);
  virtual Status CheckReplaceable(const std::string& path);
  virtual Status CreateTemporary(const std::string& directory, std::string_view stem,
                              std::unique_ptr<WritableFile>* file);
  virtual Status ReplaceFile(const std::string& from, const std::string& to);
  virtual Status RemoveFile(const std::string& path);
  /// A second name of the file `path`, a temporary's of the stem `stem_path` names,
  /// numbered apart from the temporaries ("a0000001"); the file systems of the fake all keep second
  /// names (`second_names` false: none do).
  virtual Status KeepAside(const std::string& path, const std::string& stem_path, std::string* aside);
  bool second_names = true;
  virtual Status SyncDirectory(const std::string& directory);
  virtual Status LockDirectory(const std::string& directory, std::unique_ptr<DirectoryLock>* lock);
  virtual Status CheckWritable(const std::string& directory);
  virtual Status ProbeLock(const std::string& directory, LockProbe* probe);

  /// Where `path`, held open, is from now on: moved with its directory.
  std::shared_ptr<std::string> Track(const std::string& path);

  /// Records a call that cannot fail.
  void Record(FakeOp op, std::string path = "", std::string second_path = "");
  /// Records a failable call, one of kFailableOps; returns its injected error, 0 when it
  /// is to succeed.
  int Check(FakeOp op, const std::string& path, const std::string& second_path = "");

 protected:
  void Record(Asked asked, const std::string& name) override;
  std::size_t CallsSoFar() const override { return calls.size(); }
  NameEncoding ConsoleNames() override { return name_encoding; }
  int IdentityFailure(IdentityStep step, const std::string& path) override;
  int ConsoleFailure(ConsoleCall call, ConsoleStream stream, std::string_view bytes) override;

 private:
  void Note(FakeOp op, std::string path, std::string second_path);

  int Hold(const std::string& path, std::unique_ptr<DirectoryHandle>* directory);

  std::vector<Fault> faults_;
  // Where each directory held open is now.
  std::vector<std::weak_ptr<std::string>> held_;
  int temporaries_made_ = 0;
  int asides_made_ = 0;
  bool recording_disk_ = false;
  std::uint64_t inodes_ = 0;

 public:
  /// Records what reached the disk, made by `event` only while it is recorded.
  template <typename MakeEvent>
  void OnDisk(MakeEvent event) {
    if (recording_disk_) disk_events.push_back(event());
  }
  /// A number for a new file.
  std::uint64_t NewInode() { return ++inodes_; }
};

}  // namespace tarnwick
