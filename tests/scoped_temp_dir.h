// A real directory for one test or benchmark, removed with everything in it afterwards.

#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace tarnwick {

class ScopedTempDir {
 public:
  /// A new directory named `prefix` plus a unique suffix, under $TMPDIR or the system's
  /// temporary directory; Path() is empty when it could not be made.
  explicit ScopedTempDir(const std::string& prefix = "tarnwick") {
    std::error_code error;
    const std::filesystem::path base = std::filesystem::temp_directory_path(error);
    if (error) return;
    std::string pattern = (base / (prefix + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern + "/";
  }
  ~ScopedTempDir() {
    if (path_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;

  /// The directory's full name, ending with "/".
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace tarnwick
