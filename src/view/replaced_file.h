#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace tarnwick {

/// Where the last name in `path` starts: after its last separator that is a character of
/// its own (on Windows "/" too), 0 when it has none.
std::size_t NameStart(Platform& platform, std::string_view path);

/// A file named by the user, written whole or not at all. Its bytes go to a new
/// temporary beside it; Commit gives the temporary the old file's owner, mode and access
/// list (a new file the default mode), makes it durable and puts it in the file's place
/// in one step, then makes the directory's entry durable. Until then the file stays as
/// it was, and a ReplacedFile destroyed uncommitted removes its temporary.
class ReplacedFile {
 public:
  ReplacedFile() = default;
  ReplacedFile(const ReplacedFile&) = delete;
  ReplacedFile& operator=(const ReplacedFile&) = delete;
  ~ReplacedFile();

  /// Opens the directory of `path` and creates the temporary there, once the file is
  /// known to be replaceable; returns the error, kNotARegularFile, or 0.
  int Open(Platform& platform, const std::string& path);
  /// Writes all the bytes, or returns the error.
  int Write(std::string_view bytes);
  /// Puts the finished file in place; returns the error (the file then as it was).
  int Commit();

  /// The permission bits a new page gets, less the umask: readable by a web server.
  static constexpr std::uint32_t kNewFilePermissions = 0666;

 private:
  int Finish();

  Platform* platform_ = nullptr;
  std::unique_ptr<DirectoryHandle> directory_;
  std::unique_ptr<WritableFile> file_;
  std::string name_;       // the file's name in its directory
  std::string temporary_;  // empty once committed
};

}  // namespace tarnwick
