#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

/// The two console streams: messages go to Error, the usage screen and the
/// run-time error report to Output.
enum class ConsoleStream { Output, Error };

/// Every operation that can fail returns an operating-system error number (errno on
/// POSIX), 0 on success; a failure is never reported as 0.

/// A file opened for reading only, shared with writers and unlocked.
class ReadableFile {
 public:
  virtual ~ReadableFile() = default;
  /// Reads up to `size` bytes into `buffer`; `*got` is 0 only at the end of the file.
  virtual int Read(char* buffer, std::size_t size, std::size_t* got) = 0;
  /// Closes the file; the destructor closes it unchecked when this was not called.
  virtual int Close() = 0;
};

/// A newly created file, open for writing.
class WritableFile {
 public:
  virtual ~WritableFile() = default;
  /// Writes all `size` bytes, or fails.
  virtual int Write(const char* bytes, std::size_t size) = 0;
  /// Gives this file the permission bits of the file at `path`; nothing when there is none.
  virtual int MatchPermissions(const std::string& path) = 0;
  /// Makes what was written durable.
  virtual int Sync() = 0;
  virtual int Close() = 0;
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
  /// The separator that ends a directory name.
  virtual char DirectorySeparator() = 0;

  virtual bool IsTerminal(ConsoleStream stream) = 0;
  /// Writes bytes as they are; console failures are not reported.
  virtual void WriteConsole(ConsoleStream stream, std::string_view bytes) = 0;

  /// Whether a directory entry of exactly this name exists (a link counts as itself).
  virtual bool EntryExists(const std::string& path) = 0;
  /// The names in a directory, without "." and ".."; empty when it cannot be read.
  virtual std::vector<std::string> ListDirectory(const std::string& directory) = 0;

  /// Opens an existing file for reading only, shared and unlocked; a directory fails.
  virtual int OpenForReading(const std::string& path, std::unique_ptr<ReadableFile>* file) = 0;
  /// Creates a new file in `directory` under a fresh name that begins with "." + `stem`
  /// and ends in ".tmp": created exclusively, never through a link, with the default
  /// permissions of a new file. `*path` receives its full name.
  virtual int CreateTemporary(const std::string& directory, std::string_view stem,
                              std::unique_ptr<WritableFile>* file, std::string* path) = 0;
  /// Puts the file `from` in place of `to` in one atomic step.
  virtual int ReplaceFile(const std::string& from, const std::string& to) = 0;
  virtual int RemoveFile(const std::string& path) = 0;
};

/// The platform of the machine the program runs on.
std::unique_ptr<Platform> MakeSystemPlatform(int argc, char** argv);

}  // namespace tarnwick
