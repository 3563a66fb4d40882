#pragma once

#include <cstddef>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace tarnwick {

/// An in-memory platform for tests: files, directories, environment and console live in
/// plain maps that a test sets up and inspects, and any single failable operation can
/// be made to fail with a chosen error number.
///
/// Failable operations, by the names that rules and `calls` use:
///   open, read, close-read, create, write, chmod, sync, close-write, replace, remove.
/// Paths are whole names ("/bbs/lastcall.bbs"); directories end with "/".
class FakePlatform : public Platform {
 public:
  struct File {
    std::string bytes;
    unsigned mode = 0644;
  };

  /// Fails the `nth` call (1 = first) of `operation` whose path contains `path_part`.
  void FailOn(std::string operation, int error, std::string path_part = "", int nth = 1);

  /// Adds a file, and its directory.
  void AddFile(const std::string& path, std::string bytes, unsigned mode = 0644);
  void AddDirectory(const std::string& directory) { directories.insert(directory); }
  /// Whether a file exists, and its bytes.
  bool HasFile(const std::string& path) const { return files.count(path) != 0; }
  const std::string& Bytes(const std::string& path) const { return files.at(path).bytes; }
  /// Names of the files directly in `directory`.
  std::vector<std::string> FilesIn(const std::string& directory) const;

  // The world a test sets up.
  bool sharing = true;
  std::string first_argument;
  std::map<std::string, std::string> environment;
  std::map<std::string, File> files;
  std::set<std::string> directories;
  bool output_is_terminal = false;
  bool error_is_terminal = false;
  /// Fails the n-th failable operation of the run, whatever it is (0: none).
  int fail_at = 0;
  int fail_at_error = 5;
  /// The most bytes one read returns, to exercise short reads.
  std::size_t max_read = std::numeric_limits<std::size_t>::max();

  // What the run did.
  std::string output;  // standard output
  std::string error;   // standard error
  std::vector<std::string> calls;  // every call, "operation path" ("environment LORA", ...)
  int failable_calls = 0;

  // Platform
  bool SharingAvailable() override;
  std::string FirstArgument() override;
  std::optional<std::string> Environment(const std::string& name) override;
  char DirectorySeparator() override { return '/'; }
  bool IsTerminal(ConsoleStream stream) override;
  void WriteConsole(ConsoleStream stream, std::string_view bytes) override;
  bool EntryExists(const std::string& path) override;
  std::vector<std::string> ListDirectory(const std::string& directory) override;
  int OpenForReading(const std::string& path, std::unique_ptr<ReadableFile>* file) override;
  int CreateTemporary(const std::string& directory, std::string_view stem,
                      std::unique_ptr<WritableFile>* file, std::string* path) override;
  int ReplaceFile(const std::string& from, const std::string& to) override;
  int RemoveFile(const std::string& path) override;

  /// Records a failable call; returns its injected error, 0 when it is to succeed.
  int Check(const std::string& operation, const std::string& path);

 private:
  struct Rule {
    std::string operation;
    int error;
    std::string path_part;
    int countdown;
  };
  std::vector<Rule> rules_;
  int temporaries_made_ = 0;
};

}  // namespace tarnwick
