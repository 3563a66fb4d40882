// The files of a BBS on a real disk, for the tests that run a built program: the
// bulletins' names, yesterday's bulletins, and reading and writing whole files.

#pragma once

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "all_bulletins.h"

namespace tarnwick {

// The lock file a run leaves in the bulletin directory, on purpose.
inline const std::string kLockName = ".tarnwick.lock";

// Whether a name is one of the run's temporary files.
inline bool IsTemporary(const std::string& name) {
  return name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0;
}

// What stands in a bulletin before a run replaces it.
inline std::string OldBytes(const std::string& name) { return "yesterday's " + name + "\r\n"; }

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << "cannot read " << path;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The names in a directory, sorted, the lock file of the runs aside.
inline std::vector<std::string> Listing(const std::string& directory) {
  std::vector<std::string> names;
  std::error_code error;
  for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(directory, error)) {
    const std::string name = entry.path().filename().string();
    if (name != kLockName) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace tarnwick
