#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/console_stream.h"
#include "base/own_cause.h"
#include "base/status.h"
#include "base/pc_color.h"
#include "base/shown_name.h"

namespace tarnwick {

/// Every operation that can fail returns an operating-system error number (errno on
/// POSIX) or, where it says so, an OwnCause; 0 on success; a failure is never reported
/// as 0.

/// A file opened for reading only, shared with writers and unlocked.
class ReadableFile {
 public:
  ReadableFile() = default;
  ReadableFile(const ReadableFile&) = delete;
  ReadableFile& operator=(const ReadableFile&) = delete;
  virtual ~ReadableFile() = default;

  /// Reads up to `size` bytes into `buffer`; `*got` is 0 only at the end of the file.
  virtual Status Read(char* buffer, std::size_t size, std::size_t* got) = 0;
  /// Goes back to the first byte, so that the same file is read again from the start.
  virtual Status Rewind() = 0;
  /// The file's size now, in bytes; a writer may make it larger at any time.
  virtual Status Size(std::uint64_t* size) = 0;
  /// Moves to byte `offset`, where the next read starts.
  virtual Status Seek(std::uint64_t offset) = 0;
  /// Closes the file; the destructor closes it unchecked when this was not called.
  virtual Status Close() = 0;
};

/// What a directory entry is, looked at without following a link: what a file that
/// takes its place may keep of it.
struct EntryAttributes {
  bool regular_file = false;
  std::uint32_t permissions = 0;  // the mode's permission bits, special bits included
  std::uint32_t owner = 0;
  std::uint32_t group = 0;
  /// The file's access control list as the system stores it, empty when it has none
  /// beyond its permission bits (or the system keeps none).
  std::string access_control;
  /// Why the access control list could not be read, 0 when it was (or there is none): a
  /// file put in this one's place would lose whom else it lets read.
  int access_control_error = 0;
};

/// Which file an entry is: the volume and the file's number on it. Two names of one
/// file have the same identity.
struct EntryIdentity {
  std::uint64_t volume = 0;
  std::uint64_t number[2] = {};
  friend bool operator==(const EntryIdentity&, const EntryIdentity&) = default;
};

/// Who a directory belongs to, and who may do what in it.
struct DirectoryOwnership {
  std::uint32_t owner = 0;
  std::uint32_t group = 0;
  std::uint32_t permissions = 0;  // the mode's permission bits, special bits included

  /// Whether a group other than root's, or everyone, may write in it: of a directory of
  /// root's, no user's to run as.
  bool OthersMayWrite() const { return ((permissions & 0020) != 0 && group != 0) || (permissions & 0002) != 0; }
};

/// A newly created file, open for writing.
class WritableFile {
 public:
  WritableFile() = default;
  WritableFile(const WritableFile&) = delete;
  WritableFile& operator=(const WritableFile&) = delete;
  virtual ~WritableFile() = default;

  /// The file's name in its directory.
  virtual const std::string& Name() const = 0;
  /// Writes all `size` bytes, or fails.
  virtual Status Write(const char* bytes, std::size_t size) = 0;
  /// Starts writing out what was written so far, without waiting for it; only a hint.
  virtual void StartWriteBack() = 0;
  /// Sets the file's permission bits.
  virtual Status SetPermissions(std::uint32_t permissions) = 0;
  /// Gives the file the group of `attributes`, and its owner too where the program may
  /// give files away (running as root).
  virtual Status SetOwnership(const EntryAttributes& attributes) = 0;
  /// Gives the file the access control list of `attributes`; nothing to do when it is
  /// empty. Any failure is an error, the system's answer that it keeps no such lists
  /// included: a list that was read is never given up in silence.
  virtual Status SetAccessControl(const EntryAttributes& attributes) = 0;
  /// Makes what was written durable.
  virtual Status Sync() = 0;
  virtual Status Close() = 0;
};

/// The lock of one run at a time on a directory, held while this object lives.
class DirectoryLock {
 public:
  DirectoryLock() = default;
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;
  virtual ~DirectoryLock() = default;
};

/// Whether another run holds the lock of a directory, as looked at without taking it.
enum class LockProbe { Free, Held, NotOffered };

/// A directory opened once: every entry named here is looked up in that directory,
/// whatever its path names meanwhile, so a directory swapped for a link half-way
/// through a run changes nothing the run writes. Names are single entries, never paths.
class DirectoryHandle {
 public:
  DirectoryHandle() = default;
  DirectoryHandle(const DirectoryHandle&) = delete;
  DirectoryHandle& operator=(const DirectoryHandle&) = delete;
  virtual ~DirectoryHandle() = default;

  /// The directory's name as it was opened, ending with its separator; for messages.
  virtual const std::string& Path() const = 0;
  /// The directory's own owner, group and permission bits, read from the handle: those
  /// of the directory held, whatever its name leads to by now.
  virtual Expected<DirectoryOwnership> Ownership() = 0;

  /// Whether an entry of exactly this name exists (a link counts as itself).
  virtual bool EntryExists(std::string_view name) = 0;
  /// The names in the directory, without "." and ".."; empty when it cannot be read.
  virtual std::vector<std::string> ListNames() = 0;
  /// The entry itself, a link not followed; nothing when there is none.
  virtual std::optional<EntryAttributes> InspectEntry(std::string_view name) = 0;
  /// Opens the existing regular file `name` here (a link to one is followed) for
  /// reading only, shared and unlocked, without waiting; anything else fails (EISDIR for
  /// a directory, EINVAL for a FIFO, device or socket, which is not even opened). The
  /// name "." is the directory itself, which fails so too.
  virtual Status OpenForReading(std::string_view name, std::unique_ptr<ReadableFile>* file) = 0;
  /// Which file the entry `name` is, the entry itself or, with `follow_link`, what a
  /// link there leads to; nothing when it cannot be looked at. The name "." is the
  /// directory itself.
  virtual std::optional<EntryIdentity> Identify(std::string_view name, bool follow_link) = 0;
  /// The error that putting a file in place of `name` would fail with, found without
  /// changing anything; 0 when it can be replaced or does not exist.
  virtual Status CheckReplaceable(std::string_view name) = 0;

  /// Creates a new file under a fresh name that begins with "." + `stem` + "-", then 8
  /// letters or digits, and ends in ".tmp": created exclusively, never through a link,
  /// readable and writable by its owner alone. Until it is replaced or removed here, a
  /// signal that ends the process removes it first.
  virtual Status CreateTemporary(std::string_view stem, std::unique_ptr<WritableFile>* file) = 0;
  /// Puts the file `from` in place of `to` in one atomic step.
  virtual Status ReplaceFile(std::string_view from, std::string_view to) = 0;
  virtual Status RemoveFile(std::string_view name) = 0;
  /// Gives the entry `name` a second name, made exclusively, of the pattern of a
  /// temporary of `stem` (CreateTemporary), so that the entry can be put back
  /// (ReplaceFile) after another file took its place; `*aside` is set to it. Returns 0
  /// with `*aside` empty where there is no entry `name`, or where the file system keeps
  /// no second names of a file; the error otherwise. The second name is no live
  /// temporary: one a run left is swept by the next, as a temporary is.
  virtual Status KeepAside(std::string_view name, std::string_view stem, std::string* aside) = 0;
  /// Makes the directory's entries (the replacements made in it) durable.
  virtual Status Sync() = 0;
  /// Takes the lock of one run at a time on the directory, waiting at most `wait` for
  /// another run that holds it: a hidden lock file, created when missing (only those
  /// who may write the directory may open it) and never removed. A lock taken on a file
  /// that meanwhile lost its name (removed, replaced) is let go and the lock taken anew,
  /// within the same wait. Returns 0 with `*lock` set when held; 0 with `*lock` empty
  /// where the file system offers no locks; kLockStillHeld when the wait ran out;
  /// kLockFileNotRegular, kLockFileLinked or kLockFileNotEmpty for a lock file that is
  /// not this program's;
  /// the error when the lock file cannot be created or opened.
  virtual Status Lock(std::chrono::milliseconds wait, std::unique_ptr<DirectoryLock>* lock) = 0;

  /// The error that making a file here would fail with for this user (EACCES, EROFS),
  /// found without making anything; 0 when it may.
  virtual Status CheckWritable() = 0;
  /// Whether another run holds the lock now, found without waiting and without making
  /// the lock file (a lock taken to look is given back at once); the error when the
  /// lock file there cannot be opened.
  virtual Status ProbeLock(LockProbe* probe) = 0;
};

/// The files: directories opened once and held, and what is reached through them. No
/// file is named by a path but a directory to open.
class Files {
 public:
  virtual ~Files() = default;

  /// Opens the directory `path` (which ends with its separator; links on the way are
  /// followed) for the work of a whole run in it.
  virtual Status OpenDirectory(const std::string& path, std::unique_ptr<DirectoryHandle>* directory) = 0;
  /// Opens the directory `path` (the same) to read files in it: the opening asks for no
  /// right on the directory itself, so that each entry is refused or given as opening it
  /// by its full name would, and reports what such an opening would (a missing
  /// directory on Windows as a missing path).
  virtual Status OpenDirectoryToRead(const std::string& path, std::unique_ptr<DirectoryHandle>* directory) = 0;
};

/// The console: whether a stream is a terminal, writing to it, its colours.
class ConsoleStreams {
 public:
  virtual ~ConsoleStreams() = default;

  virtual bool IsTerminal(ConsoleStream stream) = 0;
  /// Writes all bytes as they are; returns the error of a write that failed, which a
  /// caller may ignore where nothing better can be done.
  virtual Status WriteConsole(ConsoleStream stream, std::string_view bytes) = 0;
  /// Writes UTF-8 text (glyphs of code page 437) as its characters where the stream is a
  /// console that takes characters; elsewhere in the bytes this platform writes names in,
  /// so that its line does not differ from the others: as it is where names are UTF-8,
  /// in a code page a character it lacks as "?".
  virtual Status WriteConsoleText(ConsoleStream stream, std::string_view utf8) = 0;
  /// Closes standard output at the end of a run, returning the error of output that
  /// only then failed on its way to its file (0 also when it was never open). Nothing
  /// may be written to it afterwards.
  virtual Status CloseOutput() = 0;
  /// From now on `stream`, a terminal, is written text in UTF-8 with colour sequences,
  /// which it shows as such; it is given back as it was when the platform goes. Nothing
  /// to do where every terminal takes them.
  virtual void UseUtf8Terminal(ConsoleStream stream) = 0;
  /// Shows what follows on `stream` in `color`, on the current background. Only called
  /// for a terminal.
  virtual void SetConsoleColor(ConsoleStream stream, PcColor color) = 0;
  /// Gives `stream` back the colour the console had when the run started.
  virtual void RestoreConsoleColor(ConsoleStream stream) = 0;
};

/// The process: its arguments, environment and identity, and the system's rules for
/// names and words for errors.
class Process {
 public:
  virtual ~Process() = default;

  /// Whether the system offers file sharing, so that the call log can be read while
  /// the BBS writes it. Touches no file.
  virtual bool SharingAvailable() = 0;
  /// The first command-line argument as given, empty when there is none.
  virtual std::string FirstArgument() = 0;
  /// The value of an environment variable; nothing when it is not set.
  virtual std::optional<std::string> Environment(const std::string& name) = 0;
  /// Where the program runs as root and the directory `home` belongs to another user,
  /// makes the process that user for good (the user's groups, or the directory's group
  /// for a user the system has no entry of; then the user id), so that whatever the run
  /// reads and writes is that user's to give. Nothing to do elsewhere. Returns success, or
  /// the error at the operation that failed: "stat" when the directory could not be
  /// looked at, "setgroups", "setgid" or "setuid"; kCauseRootsOpenToOthers, with nothing
  /// changed, for a directory of root's that its group (other than root's) or everyone
  /// may write, which leaves no user whose run it would be.
  virtual Status BecomeOwnerOf(DirectoryHandle& home) = 0;
  /// The error that giving a new file the group (and, running as root, the owner) of
  /// `attributes` would fail with for this process (EPERM for a group it is not in),
  /// found without changing anything; 0 when it may, or where files keep no owners.
  virtual Status CheckOwnershipKept(const EntryAttributes& attributes) = 0;
  /// The name of the user the process runs as (its number where the system has no entry
  /// of it), for a person to read.
  virtual std::string UserName() = 0;
  /// The system's own words for an error number of this platform, for a person to read.
  virtual std::string ErrorText(int error) = 0;
  /// Whether an error number says that the entry named does not exist.
  virtual bool MeansMissing(int error) = 0;
  /// Whether an error of opening a file for reading says that the entry is no regular
  /// file (a FIFO, device or socket), which was therefore not opened.
  virtual bool MeansNotARegularFile(int error) = 0;
  /// Whether an error number says that this user may not do what was asked there.
  virtual bool MeansNoPermission(int error) = 0;
  /// The permission bits that a new file does not get (the umask); 0 where files have
  /// none.
  virtual std::uint32_t CreationMask() = 0;
  /// The separator that ends a directory name.
  virtual char DirectorySeparator() = 0;
  /// Whether `text` ends with the separator as a character of the system's character
  /// set for names, not merely as a byte: in a double-byte set the last byte may be the
  /// second half of another character.
  virtual bool EndsWithSeparator(std::string_view text) = 0;
  /// How the names of files are written on this system, for showing them (ShownName).
  virtual NameEncoding SystemNameEncoding() = 0;

  /// The name that a line of tarnwick.cfg spells, in the bytes this platform takes for
  /// names: the line itself where the file's text and the names share a character set.
  virtual std::string NameFromConfiguration(std::string_view line) = 0;
};

/// Everything the program asks of the operating system, for the parts that need all of
/// it; every other part takes only the interface it uses. Tests replace it with an
/// in-memory fake that can fail any single operation.
class Platform : public virtual Files, public virtual ConsoleStreams, public virtual Process {};

/// The platform of the machine the program runs on.
std::unique_ptr<Platform> MakeSystemPlatform(int argc, char** argv);

/// The arguments the program was started with, after its name, in the bytes the platform
/// takes for names. Returns 0, or the error of the first argument those bytes cannot
/// spell, which is then the last of `arguments`, spelt with "?" for what they lack.
Status ProgramArguments(int argc, char** argv, std::vector<std::string>* arguments);

}  // namespace tarnwick
