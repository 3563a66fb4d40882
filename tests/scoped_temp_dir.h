// A real directory for one test or benchmark, removed with everything in it afterwards.

#pragma once

#include <filesystem>
#include <random>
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
    // Made exclusively under a fresh name, as mkdtemp does, on every system.
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::minstd_rand random(std::random_device{}());
    std::uniform_int_distribution<int> pick(0, sizeof kLetters - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string name = prefix + "-";
      for (int i = 0; i < 8; ++i) name.push_back(kLetters[pick(random)]);
      const std::filesystem::path candidate = base / name;
      if (std::filesystem::create_directory(candidate, error)) {
        std::filesystem::permissions(candidate, std::filesystem::perms::owner_all, error);
        path_ = candidate.generic_string() + "/";
        return;
      }
      if (error) return;
    }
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
