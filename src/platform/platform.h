#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/pc_color.h"

namespace tarnwick {

/// The two console streams: messages go to Error, the usage screen and the
/// run-time error report to Output.
enum class ConsoleStream { Output, Error };

/// Every operation that can fail returns an operating-system error number (errno on
/// POSIX), 0 on success; a failure is never reported as 0.

/// A file opened for reading only, shared with writers and unlocked.
class ReadableFile {
 public:
  ReadableFile() = default;
  ReadableFile(const ReadableFile&) = delete;
  ReadableFile& operator=(const ReadableFile&) = delete;
  virtual ~ReadableFile() = default;

  /// Reads up to `size` bytes into `buffer`; `*got` is 0 only at the end of the file.
  virtual int Read(char* buffer, std::size_t size, std::size_t* got) = 0;
  /// Closes the file; the destructor closes it unchecked when this was not called.
  virtual int Close() = 0;
};

/// What a directory entry is, looked at without following a link: what a file that
/// takes its place may keep of it.
struct EntryAttributes {
  bool regular_file = false;
  std::uint32_t permissions = 0;  // the mode's permission bits, special bits included
  std::uint32_t owner = 0;
  std::uint32_t group = 0;
};

/// A newly created file, open for writing.
class WritableFile {
 public:
  WritableFile() = default;
  WritableFile(const WritableFile&) = delete;
  WritableFile& operator=(const WritableFile&) = delete;
  virtual ~WritableFile() = default;

  /// The file's full name.
  virtual const std::string& Path() const = 0;
  /// Writes all `size` bytes, or fails.
  virtual int Write(const char* bytes, std::size_t size) = 0;
  /// Starts writing out what was written so far, without waiting for it; only a hint.
  virtual void StartWriteBack() = 0;
  /// Sets the file's permission bits.
  virtual int SetPermissions(std::uint32_t permissions) = 0;
  /// Gives the file the group of `attributes`, and its owner too where the program may
  /// give files away (running as root).
  virtual int SetOwnership(const EntryAttributes& attributes) = 0;
  /// Makes what was written durable.
  virtual int Sync() = 0;
  virtual int Close() = 0;
};

/// The lock of one run at a time on a directory, held while this object lives.
class DirectoryLock {
 public:
  DirectoryLock() = default;
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;
  virtual ~DirectoryLock() = default;
};

/// Everything the program asks of the operating system. Tests replace it with an
/// in-memory fake that can fail any single operation.
class Platform {
 public:
  virtual ~Platform() = default;

  /// Whether the system offers file sharing, so that the call log can be read while
  /// the BBS writes it. Touches no file.
  virtual bool SharingAvailable() = 0;
  /// The first command-line argument as given, empty when there is none.
  virtual std::string FirstArgument() = 0;
  /// The value of an environment variable; nothing when it is not set.
  virtual std::optional<std::string> Environment(const std::string& name) = 0;
  /// The system's own words for an error number of this platform, for a person to read.
  virtual std::string ErrorText(int error) = 0;
  /// The separator that ends a directory name.
  virtual char DirectorySeparator() = 0;

  virtual bool IsTerminal(ConsoleStream stream) = 0;
  /// Writes all bytes as they are; returns the error of a write that failed, which a
  /// caller may ignore where nothing better can be done.
  virtual int WriteConsole(ConsoleStream stream, std::string_view bytes) = 0;
  /// Closes standard output at the end of a run, returning the error of output that
  /// only then failed on its way to its file (0 also when it was never open). Nothing
  /// may be written to it afterwards.
  virtual int CloseOutput() = 0;
  /// Shows what follows on `stream` in `color`, on the current background. Only called
  /// for a terminal.
  virtual void SetConsoleColor(ConsoleStream stream, PcColor color) = 0;
  /// Gives `stream` back the colour the console had when the run started.
  virtual void RestoreConsoleColor(ConsoleStream stream) = 0;

  /// Whether a directory entry of exactly this name exists (a link counts as itself).
  virtual bool EntryExists(const std::string& path) = 0;
  /// The names in a directory, without "." and ".."; empty when it cannot be read.
  virtual std::vector<std::string> ListDirectory(const std::string& directory) = 0;
  /// The entry itself, a link not followed; nothing when there is none.
  virtual std::optional<EntryAttributes> InspectEntry(const std::string& path) = 0;

  /// Opens an existing regular file (a link to one is followed) for reading only, shared
  /// and unlocked, without waiting; anything else fails (EISDIR for a directory, EINVAL
  /// for a FIFO, device or socket, which is not even opened).
  virtual int OpenForReading(const std::string& path, std::unique_ptr<ReadableFile>* file) = 0;
  /// Creates a new file in `directory` under a fresh name that begins with "." + `stem`
  /// + "-", then 8 letters or digits, and ends in ".tmp": created exclusively, never
  /// through a link, with the default permissions of a new file. Until it is replaced
  /// or removed here, a signal that ends the process removes it first.
  virtual int CreateTemporary(const std::string& directory, std::string_view stem,
                              std::unique_ptr<WritableFile>* file) = 0;
  /// Puts the file `from` in place of `to` in one atomic step.
  virtual int ReplaceFile(const std::string& from, const std::string& to) = 0;
  virtual int RemoveFile(const std::string& path) = 0;
  /// Makes the entries of `directory` (the replacements made in it) durable.
  virtual int SyncDirectory(const std::string& directory) = 0;
  /// Waits for, then takes, the lock of one run at a time on `directory`: a hidden lock
  /// file in it, created when missing and never removed. Returns 0 with `*lock` set
  /// when held, 0 with `*lock` empty where the file system offers no locks, and the
  /// error when the lock file cannot be created or opened.
  virtual int LockDirectory(const std::string& directory, std::unique_ptr<DirectoryLock>* lock) = 0;
};

/// The platform of the machine the program runs on.
std::unique_ptr<Platform> MakeSystemPlatform(int argc, char** argv);

}  // namespace tarnwick
