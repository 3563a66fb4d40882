#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "platform/replacement.h"

namespace tarnwick {

/// Where the last name in `path` starts: after its last separator that is a character of
/// its own (on Windows "/" too), 0 when it has none.
std::size_t NameStart(Process& platform, std::string_view path);

/// A file named by the user, written whole or not at all through a Replacement
/// (platform/replacement.h): the old file's owner, mode and access list handed on (a
/// new file the default mode), then put in place in one step and its entry made
/// durable. Until then the file stays as it was.
class ReplacedFile {
 public:
  /// Opens the directory of `path` and creates the temporary there, once the file is
  /// known to be replaceable and `refused`, when given, has no cause to refuse the file
  /// there as it is; returns the error, kNotARegularFile, that cause, or 0.
  int Open(Files& files, Process& process, const std::string& path,
           const std::function<int(const EntryIdentity&)>& refused = nullptr);
  /// Writes all the bytes, or returns the error.
  int Write(std::string_view bytes) { return replacement_.Write(bytes.data(), bytes.size()); }
  /// Puts the finished file in place; returns the error (the file then as it was).
  int Commit();

  /// The permission bits a new page gets, less the umask: readable by a web server.
  static constexpr std::uint32_t kNewFilePermissions = 0666;

 private:
  Process* process_ = nullptr;
  std::unique_ptr<DirectoryHandle> directory_;
  Replacement replacement_;  // after the directory, which it needs to the end
};

}  // namespace tarnwick
